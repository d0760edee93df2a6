// Whether a file renamed over a name would take the place of another file,
// told by what the system knows of files and folders, not by how the two
// names are spelt.
//
// A rename over a name replaces one entry: the last component of the name
// in its folder. Links in the folder part are followed; a link as the last
// component is replaced itself, its target left alone. The rename reaches
// a file when
//   - the entry holds that very file (POSIX: device and inode; Windows:
//     volume serial number and file index): the same name spelt another
//     way, or another name of it, a hard link in another folder included;
//   - or the entry is the file's entry, told by the folder's identity and
//     the name, letters compared without case on every system (a Linux
//     folder may be a FAT or SMB mount), whether or not a file is there
//     yet.
// A file that is itself a link is reached through its own entry, through
// each link on its way and through the file its links lead to.
//
//   rename over        file        reaches
//   /run/as.dbf        as.dbf      yes  the same entry (run is the current folder)
//   sub/../AS.DBF      as.dbf      yes  the same folder, the name without case
//   lnk/as.dbf         as.dbf      yes  lnk a link to the current folder
//   r.csv              as.dbf      no   r.csv a link to as.dbf: the link goes
//   data/real.dbf      as.dbf      yes  as.dbf a link to data/real.dbf
//   other/copy.dbf     as.dbf      yes  a hard link of as.dbf
//
// Windows: names are made full (GetFullPathNameA) and long (short 8.3
// names; GetLongPathNameA), and the last component loses its trailing dots
// and spaces and any stream (":name") as the system drops or takes them.
// POSIX: the links of the file are read one by one, and a dangling one is
// followed to where an open that creates would make the file. Windows: a
// link of the file is told by the file it leads to, when that is there.
#pragma once

#include <string>
#include <string_view>

namespace cnm {

// Whether renaming a file over `target` would replace `file`, a link on
// its way, the file its links lead to, or another name of it (see above). False when `target`
// leads into no folder that exists.
bool wouldReplace(const std::string& target, const std::string& file);

// The two names' letters equal, A to Z taken as a to z.
bool sameNameWithoutCase(std::string_view a, std::string_view b);

}  // namespace cnm
