// A file that replaces another whole or not at all.
//
// It is written under a temporary name in the same folder as the file it is
// to replace, created exclusively: a name that exists in any form (a file,
// a link, a dangling link, a folder) is never opened, the next name is
// tried. commit() puts it in place with one rename over the final name; an
// existing file of that name is replaced, a link of that name is replaced
// as a link (its target is left alone). Until then the final name keeps
// what it had, or stays absent; discard() (and the destructor) removes the
// temporary file.
//
// A file replaced hands on how it may be used: POSIX, its permission bits
// (read, write and execute of owner, group and others); Windows, its
// hidden, system and not-indexed attributes, and a read-only file is
// refused at once, as the rename would refuse it at the end. A link
// replaced, or a name that was free, gives the new file the usual mode of
// a new file (POSIX: 0666 less the umask).
//
//   final name     reports/run.csv
//   temporary      reports/.run.csv.<process id>.<n>.tmp
//
// POSIX: open(2) with O_CREAT | O_EXCL | O_NOFOLLOW, fchmod(2), fsync(2),
// rename(2). Windows: CreateFileA with CREATE_NEW and the attributes kept,
// FlushFileBuffers, MoveFileExA with MOVEFILE_REPLACE_EXISTING.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cnm {

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile() { discard(); }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the temporary file beside `finalName`, with the permission bits
  // or attributes of the file it is to replace (above). Refuses a final
  // name that is a folder or anything else but a regular file or a link. False
  // with *reason (the system's words) when the file cannot be made.
  bool create(const std::string& finalName, std::string* reason);

  // Appends `size` bytes. False with *reason when not all went out.
  bool write(const void* data, size_t size, std::string* reason);

  // Forces the file to disk, closes it and renames it over the final name.
  // False with *reason (the temporary file then removed) when any step
  // fails.
  bool commit(std::string* reason);

  // Closes and removes the temporary file; nothing when there is none.
  void discard();

  bool isOpen() const { return handle_ != -1; }
  const std::string& temporaryName() const { return temporaryName_; }

 private:
  // The POSIX descriptor or the Windows HANDLE; -1 when closed.
  intptr_t handle_ = -1;
  std::string finalName_;
  std::string temporaryName_;
};

// The temporary name for attempt `n` beside `finalName` (see above).
std::string temporaryNameBeside(const std::string& finalName, unsigned long processId, unsigned n);

}  // namespace cnm
