// Sub codes of the error records the table engine raises. The generic codes
// and their texts are in frame/error.h; each failure table pairs one of
// those with one of these.
#pragma once

namespace cnm::sub {

inline constexpr int kOpen = 1001;          // a table or memo file cannot be opened
inline constexpr int kOrderOpen = 1003;     // an index file cannot be opened
inline constexpr int kCreate = 1004;        // a table or memo file cannot be created
inline constexpr int kOrderCreate = 1006;   // an index file cannot be created
inline constexpr int kRead = 1010;          // a record cannot be read whole
inline constexpr int kWrite = 1011;         // a record, header or page cannot be written
inline constexpr int kCorruption = 1012;    // bytes that are not a valid table or index
inline constexpr int kDataType = 1020;      // a value of the wrong kind for a field
inline constexpr int kDataWidth = 1021;     // a number too wide for its field
inline constexpr int kLockRequired = 1022;  // a change in shared use without a lock
inline constexpr int kAppendLock = 1024;    // the append lock cannot be had
inline constexpr int kReadonly = 1025;      // a change of a read-only table
inline constexpr int kKeyType = 1026;       // a key of no key type, or of length 0
inline constexpr int kNotIndexed = 1201;    // a seek without a controlling order

}  // namespace cnm::sub
