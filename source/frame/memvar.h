// Variables of the job: created by their first assignment, alive until the
// frame releases them at shutdown. Names are held in upper case.
#pragma once

#include <string_view>

#include "frame/value.h"

namespace cnm {

// The variable's value, or nullptr when no such variable exists.
const Value* findVariable(std::string_view name);
// Sets the variable, creating it on first assignment.
void assignVariable(std::string_view name, Value value);
// Forgets every variable (shutdown step 5).
void releaseVariables();

}  // namespace cnm
