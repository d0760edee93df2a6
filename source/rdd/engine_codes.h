// Sub codes of the error records the table engine (DBF) raises. Each pairs
// with a generic code of frame/error.h (gen::). The memo layer and the
// index engine have tables of their own (dbfdbt/memo_codes.h,
// dbfntx/ntx_codes.h), the operation layer too (dbcmd_codes.h).
#pragma once

namespace cnm::sub {

inline constexpr int kOpen = 1001;          // a table file cannot be opened
inline constexpr int kCreate = 1004;        // a table file cannot be created
inline constexpr int kRead = 1010;          // a record cannot be read whole
inline constexpr int kWrite = 1011;         // a record or the header cannot be written
inline constexpr int kCorruption = 1012;    // bytes that are not a valid table
inline constexpr int kDataType = 1020;      // a value of the wrong kind for a field
inline constexpr int kDataWidth = 1021;     // a number too wide for its field
inline constexpr int kLockRequired = 1022;  // a change in shared use without a lock
inline constexpr int kAppendLock = 1024;    // the append lock cannot be had
inline constexpr int kReadonly = 1025;      // a change of a read-only table

}  // namespace cnm::sub
