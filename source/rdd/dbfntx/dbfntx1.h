// DBFNTX: orders kept in NTX index files.
#pragma once

namespace cnm {

// The index driver's initialiser: registers "DBF" (once) and "DBFNTX".
bool dbfntxInitialise();

}  // namespace cnm
