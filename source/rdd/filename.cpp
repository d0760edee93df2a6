#include "rdd/filename.h"

#include <cctype>

#include "frame/settings.h"
#include "platform/file.h"

namespace cnm {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

std::string joinDir(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (!out.empty() && !isSeparator(out.back())) out += '/';
  out += name;
  return out;
}

std::string caseConverted(std::string_view s, int mode) {
  std::string out(s);
  if (mode == 1)
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (mode == 2)
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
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
  if (dot != std::string_view::npos && dot > 0) {
    p.base = rest.substr(0, dot);
    p.extension = rest.substr(dot);
  } else {
    p.base = rest;
  }
  return p;
}

std::string withDefaultExtension(std::string_view name, std::string_view extension) {
  std::string out(name.substr(0, 255));
  if (splitFileName(out).extension.empty()) {
    out += extension;
    if (out.size() > 255) out.resize(255);
  }
  return out;
}

std::string withExtension(std::string_view name, std::string_view extension) {
  FileNameParts p = splitFileName(name);
  return p.path + p.base + std::string(extension);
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
  if (s.TrimFileNames) {
    auto trim = [](std::string& t) {
      while (!t.empty() && t.front() == ' ') t.erase(t.begin());
      while (!t.empty() && t.back() == ' ') t.pop_back();
    };
    trim(p.base);
    trim(p.extension);
  }
  std::string out = caseConverted(p.path, s.DirNameCase) + caseConverted(p.base + p.extension, s.FileNameCase);
  // The separator setting names the one to use; the default is the native one.
  if (s.PathSeparator.size() == 1 && s.PathSeparator[0] != '\\')
    for (char& c : out)
      if (c == '\\') c = s.PathSeparator[0];
  return out;
}

}  // namespace cnm
