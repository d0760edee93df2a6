#include "platform/process.h"

namespace cnm {

// A POSIX system has neither: the error output is the whole report.
void debugOutput(std::string_view) {}
void showErrorBox(std::string_view, std::string_view) {}

}  // namespace cnm
