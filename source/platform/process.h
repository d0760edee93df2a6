// What the frame asks of the system when it reports: the debug output and
// the message box of unrecoverable errors.
#pragma once

#include <string_view>

namespace cnm {

// Passes text written to the error output on to the system's debug output
// (a debugger's log on Windows; nothing elsewhere).
void debugOutput(std::string_view text);

// Shows a message box with `text` under `caption` and the error icon, and
// waits until it is closed. Returns at once where the system has none (a
// POSIX system; a Windows session without a desktop).
void showErrorBox(std::string_view caption, std::string_view text);

}  // namespace cnm
