// Sub codes of the error records the operation layer raises: those of
// subsystem "DBCMD" (the table operations and the table copy) and the two
// of subsystem "BASE" that the name rules raise. Each pairs with a generic
// code of frame/error.h (gen::).
#pragma once

namespace cnm::cmd_sub {

// "DBCMD"
inline constexpr int kNone = 0;              // the copy's new table cannot be opened
inline constexpr int kSeekKey = 1001;        // DBSEEK without a key
inline constexpr int kFileName = 1005;       // DBUSEAREA without a file name
inline constexpr int kOrderArgument = 1006;  // ORDCREATE or ORDLISTADD without a usable name or key
inline constexpr int kAliasIllegal = 1010;   // an alias that is not a name
inline constexpr int kAliasInUse = 1011;     // an alias already in use, or no free temporary alias
inline constexpr int kNotCreated = 1015;     // no area for the driver, or no table made by the copy
inline constexpr int kNoTable = 2001;        // an empty work area
inline constexpr int kUnknownDriver = 2019;  // the copy's driver is not registered

// "BASE"
inline constexpr int kNoAlias = 1002;        // an alias that resolves to no work area
inline constexpr int kNoVariable = 1003;     // a name that is neither a field nor a variable

}  // namespace cnm::cmd_sub
