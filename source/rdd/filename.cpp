/*
 * Splits file names into path, base and extension, completes them with an extension or directory,
 * and searches for files along the Default and Path settings. splitFileName underlies the other
 * public functions and returns views into its argument, so they copy what they keep into new
 * strings. findFile tests each candidate in the form osFileName gives it, but returns the name
 * unconverted.
 */
#include "rdd/filename.h"

#include <cctype>

#include "frame/settings.h"
#include "platform/file.h"

namespace cnm {
namespace {

// The colon counts too, so "C:data" has the path "C:" and the base "data".
bool isSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

std::string joinDir(std::string_view dir, std::string_view name) {
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out.append(dir);
  if (!out.empty() && !isSeparator(out.back())) out += '/';
  out += name;
  return out;
}

// Mode 1: lower case, 2: upper case, else unchanged.
void convertCase(char* text, size_t length, int mode) {
  // The cast matters: tolower and toupper are undefined for negative char values other than EOF.
  if (mode == 1)
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  if (mode == 2)
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
}

}  // namespace

FileNameParts splitFileName(std::string_view name) {
  FileNameParts p;
  size_t cut = 0;
  for (size_t i = 0; i < name.size(); ++i)
    if (isSeparator(name[i])) cut = i + 1;
  p.path = name.substr(0, cut);
  std::string_view rest = name.substr(cut);
  size_t dot = rest.rfind('.');
  // "a.b.dbf" gives "a.b" and ".dbf", while ".cfg" is all base. A name ending in a dot has the
  // extension ".", which is not empty.
  if (dot != std::string_view::npos && dot > 0) {
    p.base = rest.substr(0, dot);
    p.extension = rest.substr(dot);
  } else {
    p.base = rest;
  }
  return p;
}

std::string withDefaultExtension(std::string_view name, std::string_view extension) {
  // The name is cut before it is split, so an extension beyond 255 characters is lost and the
  // default one is considered instead.
  std::string out(name.substr(0, 255));
  if (splitFileName(out).extension.empty()) {
    out += extension;
    if (out.size() > 255) out.resize(255);
  }
  return out;
}

std::string withExtension(std::string_view name, std::string_view extension) {
  FileNameParts p = splitFileName(name);
  std::string out;
  out.reserve(p.path.size() + p.base.size() + extension.size());
  return out.append(p.path).append(p.base).append(extension);
}

std::string findFile(std::string_view name) {
  if (!splitFileName(name).path.empty()) return std::string(name);
  const Settings& s = settings();
  std::string candidate = joinDir(s.Default, name);
  if (fileExists(osFileName(candidate))) return candidate;
  std::string_view path = s.Path;
  while (!path.empty()) {
    size_t end = path.find_first_of(";,");
    std::string_view dir = path.substr(0, end);
    path = end == std::string_view::npos ? std::string_view() : path.substr(end + 1);
    // An empty entry, as in "a;;b", would otherwise make the candidate the bare name.
    if (dir.empty()) continue;
    candidate = joinDir(dir, name);
    if (fileExists(osFileName(candidate))) return candidate;
  }
  return std::string(name);
}

std::string placeInDefault(std::string_view name) {
  if (!splitFileName(name).path.empty()) return std::string(name);
  return joinDir(settings().Default, name);
}

std::string osFileName(std::string_view name) {
  const Settings& s = settings();
  FileNameParts p = splitFileName(name);
  // Trimming narrows the views only: "cust .dbf " becomes "cust.dbf", and spaces in the path stay.
  if (s.TrimFileNames) {
    auto trim = [](std::string_view& t) {
      while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
      while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    };
    trim(p.base);
    trim(p.extension);
  }
  std::string out;
  out.reserve(p.path.size() + p.base.size() + p.extension.size());
  out.append(p.path).append(p.base).append(p.extension);
  // Path and file name have separate case settings; the path was copied untrimmed, so its length
  // still marks the border between them.
  convertCase(out.data(), p.path.size(), s.DirNameCase);
  convertCase(out.data() + p.path.size(), out.size() - p.path.size(), s.FileNameCase);
  // The separator setting names the one to use; the default is the native one.
  if (s.PathSeparator.size() == 1 && s.PathSeparator[0] != '\\')
    for (char& c : out)
      if (c == '\\') c = s.PathSeparator[0];
  return out;
}

}  // namespace cnm
