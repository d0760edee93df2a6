// The key expression compiler: turns the text of an index key expression
// into an expression evaluable on the current record of a work area.
#pragma once
