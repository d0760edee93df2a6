// Frame switches: command-line arguments that begin with "//", and the
// switch lists in the environment variables TALLIS and VORKEN.
//
// A switch name is compared without regard to case and as a prefix of the
// argument ("//info" and "//INFORMATION" both give INFO); its value follows
// the name directly or after a colon ("//STDERR:0", "//STDERR0").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cnm {

// Takes the command line (start-up step 1; frame.cpp lists the steps).
void setCommandLine(int argc, char** argv);

// The value of switch `name`: nullopt when absent, the empty text when it
// has no value. Looked for on the command line, then in TALLIS, and when that
// is unset or empty, in VORKEN.
std::optional<std::string> findSwitch(std::string_view name);

// The arguments that are not switches, in their order.
const std::vector<std::string>& startArguments();

// Splits an environment switch list (blanks, semicolons, commas or tabs
// between switches, each with or without the leading "//").
std::vector<std::string> splitSwitchList(std::string_view list);

}  // namespace cnm
