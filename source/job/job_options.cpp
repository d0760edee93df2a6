#include "job/job_options.h"

#include <string_view>

namespace cnm {
namespace {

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
