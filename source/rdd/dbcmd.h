// The operation layer: the upper-case table operations the job calls.
//
// Every operation works on the current work area. Arguments are positional
// values; a missing argument (nil) and one of the wrong kind are treated
// alike unless an operation names an error for it. Failures are raised as
// error records with the subsystem "DBCMD" (or "BASE") before the operation
// returns; after a give-up (default) the operation returns as if it had
// found nothing to do.
#pragma once

#include <cstdint>
#include <string_view>

#include "frame/value.h"

namespace cnm {

// Raises a failure of the operation layer (subsystem "DBCMD") once; its
// answer is all the failing operation needs, since it only gives up. The
// sub codes are in dbcmd_codes.h.
void raiseCommandError(int genCode, int subCode, std::string_view operation, int flags = 0);

// DBSKIP, ORDCREATE, ORDLISTCLEAR, ORDLISTADD and DBSEEK need a table: on
// an empty work area they raise "Workarea not in use" (35/2001, can
// default) and do nothing. The flag queries answer there without a raise.

// Selects a work area; no table is touched. A text is resolved as an alias
// (a registered alias, a digit string, a letter A..K or M); one that
// resolves to nothing raises BASE "Alias does not exist" (15/1002, can
// retry: a retry resolves again; a give-up selects nothing). A number is
// truncated; nil counts as 0. A number outside 1..65535 selects the lowest
// free work area.
void DBSELECTAREA(const Value& area = Value());

// Opens the table `fileName` in the current work area (first closing the
// table there), or with newArea true in the lowest free one, which becomes
// current. Driver: the given name, else the default driver. Alias: the
// given one, else the file's base name, upper case. Raises, and opens
// nothing: "Argument error" for a missing file name (1005) or an
// unregistered driver (1015); "Illegal characters in alias" (1010) and
// "Alias already in use" (1011), both can default. The table's own open
// raises "Open error" and "Corruption detected" (retry); a failed open
// sets NETERR and leaves the work area empty. After a successful open the
// cursor stands on record 1, or at the empty position of an empty table.
void DBUSEAREA(const Value& newArea = Value(), const Value& driver = Value(), const Value& fileName = Value(),
               const Value& alias = Value(), const Value& shared = Value(), const Value& readOnly = Value(),
               const Value& codePage = Value());

// Closes the table of the current work area: the pending record written,
// the header rewritten only after appends, memo and index files closed;
// the alias is freed and the work area, still current, is empty. Nothing
// on an empty work area (nothing is raised).
void DBCLOSEAREA();

// The cursor flags of the current table. EOF: true at the empty position
// and on an empty work area. (The C library reserves the plain name EOF as
// a macro.)
bool DBEOF();
bool BOF();
// The found flag of the last seek, cleared by every other movement; false
// on an empty work area.
bool FOUND();
// The record number (record count + 1 at the empty position); 0 on an
// empty work area.
uint32_t RECNO();

// Moves the record pointer by `count` records (a number, truncated, else
// 1), in the controlling order when there is one. Before the first record
// it stays on it with BOF; past the last it goes to the empty position with
// EOF. A record changed before the move is written first ("Write error").
void DBSKIP(const Value& count = Value());

// DBCREATEINDEX(file, key text, key block, unique, order name) calls
// ORDCREATE(file, order name, key text, key block, unique).
void DBCREATEINDEX(const Value& indexFile, const Value& keyText, const Value& keyBlock = Value(),
                   const Value& unique = Value(), const Value& orderName = Value());
// Builds the index file over every record of the current table (a file
// name without extension gets ".ntx"; an existing file is replaced) and
// makes its order the only and controlling one, the cursor on its first
// key. Raises "Argument error" (1006) when neither a file nor an order name
// is given or the key text is not a text; the driver raises "Data type
// error" / "Data width error" for an unusable key and "Create error"
// (retry) for the file. `unique`: the argument, else the Unique setting.
void ORDCREATE(const Value& indexFile, const Value& orderName, const Value& keyText, const Value& keyBlock = Value(),
               const Value& unique = Value());
// Closes every index file of the current table; the cursor stays.
void ORDLISTCLEAR();
// Opens the index file `indexFile` and adds its order to the current
// table's list. When no order was open before, the new one controls and
// the cursor goes to its first key. A first argument that is neither nil
// nor a text raises "Argument error" (1006); the driver raises "Open
// error" (retry; a final failure closes every order) and "Corruption
// detected".
void ORDLISTADD(const Value& indexFile = Value(), const Value& orderName = Value());

// Seeks `key` in the controlling order and gives the found flag. A
// character key shorter than the order's key matches the keys' leading
// bytes. Found: the cursor on the first matching record in key order (the
// last with findLast). Not found: the cursor at the empty position, EOF
// true (with soft seek, on the next greater key instead). Soft seek: the
// argument, else the SoftSeek setting. Raises "Argument error" (1001) for
// a missing key, and the driver "Workarea not indexed" (can default)
// without a controlling order; both give false with the cursor unmoved.
bool DBSEEK(const Value& key = Value(), const Value& softSeek = Value(), const Value& findLast = Value());

namespace internal {
// __DBCOPY: copies the records of the current table, in record order, into
// a new table file with the same fields (or the listed ones): deleted
// records too, still marked deleted. The scope arguments (FOR, WHILE, NEXT,
// record number, REST) limit the records; the job gives none. An existing
// table file of that name is replaced. Afterwards the source's work area is
// current again, its table open at the end of file, and the target closed.
// The failures and their order are told in dbcopy.cpp.
void DBCOPY(const Value& targetFile, const Value& fieldList = Value(), const Value& forCondition = Value(),
            const Value& whileCondition = Value(), const Value& nextCount = Value(),
            const Value& recordNumber = Value(), const Value& rest = Value(), const Value& driver = Value());
}  // namespace internal

}  // namespace cnm
