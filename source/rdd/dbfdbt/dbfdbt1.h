// DBFDBT: memo fields kept in a DBT file beside the table.
#pragma once

namespace cnm {

// The memo driver's initialiser: registers "DBF" and "DBFDBT".
bool dbfdbtInitialise();

}  // namespace cnm
