// File names: path, base name and extension, and the search for a file
// along the Default and Path settings.
#pragma once

#include <string>
#include <string_view>

namespace cnm {

// The parts of a name, each a view into the name split (which must outlive
// them): a table is opened by name many times over, and its parts are
// mostly only looked at.
struct FileNameParts {
  std::string_view path;       // up to and including the last "\", "/" or ":"
  std::string_view base;
  std::string_view extension;  // from the last "." of the part after the path,
                               // unless that "." is its first character
};

FileNameParts splitFileName(std::string_view name);

// `name` with `extension` appended when it has none, at most 255 characters.
std::string withDefaultExtension(std::string_view name, std::string_view extension);
// `name` with its extension replaced by `extension`.
std::string withExtension(std::string_view name, std::string_view extension);

// A name with a path is used unchanged; otherwise the directory of the
// Default setting is tried, then each directory of the Path setting (";" or
// "," between them), and the first name under which a file exists is used;
// when none exists, the name itself.
std::string findFile(std::string_view name);

// A name without path is placed in the directory of the Default setting.
std::string placeInDefault(std::string_view name);

// The name as it goes to the file layer, after TrimFileNames, FileNameCase,
// DirNameCase and PathSeparator (with their defaults unchanged).
std::string osFileName(std::string_view name);

}  // namespace cnm
