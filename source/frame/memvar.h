// Variables of the job: created by their first assignment, alive until the
// frame releases them at shutdown. Names are compared without regard to case.
#pragma once

#include <string_view>

#include "frame/symbol.h"
#include "frame/value.h"

namespace cnm {

// The variable's value, or nullptr when no such variable exists. The value
// stays where it is until the variable is assigned or variables are
// released: creating other variables does not move it.
const Value* findVariable(const Symbol& name);
inline const Value* findVariable(std::string_view name) { return findVariable(Symbol(name)); }
// Sets the variable, creating it on first assignment.
void assignVariable(const Symbol& name, Value&& value);
inline void assignVariable(std::string_view name, Value&& value) { assignVariable(Symbol(name), std::move(value)); }
// Forgets every variable (shutdown step 5; frame.cpp lists the steps).
void releaseVariables();

}  // namespace cnm
