/*
 * Sends text to the debugger or an error box, first copying each view to get the terminating null.
 */
#include "platform/process.h"

#include <windows.h>

#include <string>

namespace cnm {

void debugOutput(std::string_view text) { OutputDebugStringA(std::string(text).c_str()); }

void showErrorBox(std::string_view caption, std::string_view text) {
  MessageBoxA(nullptr, std::string(text).c_str(), std::string(caption).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace cnm
