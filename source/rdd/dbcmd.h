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
// answer is all the failing operation needs, since it only gives up.
void raiseCommandError(int genCode, int subCode, std::string_view operation, int flags = 0);

// Selects a work area: a text is resolved as an alias (failing with BASE
// 15/1002 "Alias does not exist", retryable); a number is truncated; nil
// counts as 0. Outside 1..65535 the lowest free work area is selected.
void DBSELECTAREA(const Value& area = Value());

// Opens a table in the current work area (or, with newArea true, in the
// lowest free one). See the operation's steps in dbcmd.cpp.
void DBUSEAREA(const Value& newArea = Value(), const Value& driver = Value(), const Value& fileName = Value(),
               const Value& alias = Value(), const Value& shared = Value(), const Value& readOnly = Value(),
               const Value& codePage = Value());

// Closes the table of the current work area; nothing on an empty one.
void DBCLOSEAREA();

// The end-of-file flag; true on an empty work area. (The C library
// reserves the plain name EOF as a macro.)
bool DBEOF();
bool BOF();
// The found flag of the last seek; false on an empty work area.
bool FOUND();
// The record number (record count + 1 at the empty position); 0 on an
// empty work area.
uint32_t RECNO();

// Moves the record pointer by `count` records (a number, else 1).
void DBSKIP(const Value& count = Value());

// DBCREATEINDEX(file, key text, key block, unique, order name) calls
// ORDCREATE(file, order name, key text, key block, unique).
void DBCREATEINDEX(const Value& indexFile, const Value& keyText, const Value& keyBlock = Value(),
                   const Value& unique = Value(), const Value& orderName = Value());
void ORDCREATE(const Value& indexFile, const Value& orderName, const Value& keyText, const Value& keyBlock = Value(),
               const Value& unique = Value());
void ORDLISTCLEAR();
void ORDLISTADD(const Value& indexFile = Value(), const Value& orderName = Value());

// Seeks `key` in the controlling order; gives the found flag.
bool DBSEEK(const Value& key = Value(), const Value& softSeek = Value(), const Value& findLast = Value());

namespace internal {
// __DBCOPY: copies the table of the current work area to a new table file.
void DBCOPY(const Value& targetFile, const Value& fieldList = Value(), const Value& forCondition = Value(),
            const Value& whileCondition = Value(), const Value& nextCount = Value(),
            const Value& recordNumber = Value(), const Value& rest = Value(), const Value& driver = Value());
}  // namespace internal

}  // namespace cnm
