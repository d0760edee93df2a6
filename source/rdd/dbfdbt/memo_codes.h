// Sub codes of the error records the memo layer (DBFDBT) raises. They are
// the table engine's codes (rdd/engine_codes.h), named here by what they
// mean for a memo file; each pairs with a generic code of frame/error.h.
#pragma once

#include "rdd/engine_codes.h"

namespace cnm::memo_sub {

inline constexpr int kOpen = sub::kOpen;         // the memo file cannot be opened
inline constexpr int kCreate = sub::kCreate;     // the memo file cannot be created
inline constexpr int kRead = sub::kRead;         // a memo block cannot be read
inline constexpr int kWrite = sub::kWrite;       // a memo block or the block count cannot be written (writeFailure)
inline constexpr int kNotText = sub::kDataType;  // a memo write of a value that is not text
inline constexpr int kTooFar = sub::kDataWidth;  // a block number beyond the field or the 32-bit count

}  // namespace cnm::memo_sub
