#include "job/job_options.h"

#include <string_view>

namespace cnm {
namespace {

// The files the job reads, writes or replaces in the current folder.
constexpr std::string_view kJobFiles[] = {"pkwiu_cn.dbf", "pkwiu_cn.dbt", "pkwiucn.dbf", "pkwiucn.dbt",
                                          "pkwiucn.ntx",  "as.dbf",       "as.dbt"};

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Whether `file` names one of the job's files in the current folder.
bool isJobFile(std::string_view file) {
  while (file.size() > 2 && file.substr(0, 2) == "./") file.remove_prefix(2);
  while (file.size() > 2 && file.substr(0, 2) == ".\\") file.remove_prefix(2);
  if (file.find_first_of("/\\:") != std::string_view::npos) return false;
  for (std::string_view name : kJobFiles)
    if (sameLetters(file, name)) return true;
  return false;
}

// Matches `arg` against --name and --name=value; the value of the first
// form is the next argument, taken by advancing *i.
enum class Form { kNone, kAlone, kWithValue };
Form optionForm(std::string_view arg, std::string_view name) {
  if (arg == name) return Form::kAlone;
  if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=')
    return Form::kWithValue;
  return Form::kNone;
}

// The value of a value option at argv[*i]; false with *problem when none.
bool optionValue(int argc, char** argv, int* i, std::string_view name, std::string* value, std::string* problem) {
  std::string_view arg = argv[*i];
  if (optionForm(arg, name) == Form::kWithValue) {
    *value = std::string(arg.substr(name.size() + 1));
  } else if (*i + 1 < argc) {
    *value = argv[++*i];
  } else {
    value->clear();
  }
  if (value->empty()) {
    *problem = std::string(name) + " needs a value";
    return false;
  }
  return true;
}

}  // namespace

bool takeJobOptions(int argc, char** argv, JobOptions* options, std::vector<char*>* rest, std::string* problem) {
  rest->clear();
  if (argc > 0) rest->push_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string value;
    if (optionForm(arg, "--report") != Form::kNone) {
      if (!optionValue(argc, argv, &i, "--report", &value, problem)) return false;
      if (isJobFile(value)) {
        *problem = "the report cannot be written to " + value + ", one of the job's own files";
        return false;
      }
      options->reportFile = value;
    } else if (optionForm(arg, "--codepage") != Form::kNone) {
      if (!optionValue(argc, argv, &i, "--codepage", &value, problem)) return false;
      options->codePage = codePageNamed(value);
      if (!options->codePage) {
        *problem = "unknown code page " + value + " (852, 1250, 437, 1252 or mazovia)";
        return false;
      }
    } else if (arg == "--dry-run") {
      options->dryRun = true;
    } else {
      rest->push_back(argv[i]);
    }
  }
  return true;
}

}  // namespace cnm
