// Sub codes of the error records the index engine raises. Each pairs with
// a generic code of frame/error.h (gen::). Codes the index shares with the
// table engine are the table engine's (rdd/engine_codes.h), named here by
// what they mean for an index file.
#pragma once

#include "rdd/engine_codes.h"

namespace cnm::ntx_sub {

inline constexpr int kOpen = 1003;                    // an index file cannot be opened
inline constexpr int kCreate = 1006;                  // an index file cannot be created
inline constexpr int kCorruption = sub::kCorruption;  // a header or page that is no valid index
inline constexpr int kWrite = sub::kWrite;            // a page or the header cannot be written
inline constexpr int kSeekType = sub::kDataType;      // a seek value of no key kind
inline constexpr int kKeyType = 1026;                 // a key of no key kind, or of length 0, at create
inline constexpr int kNotIndexed = 1201;              // a seek without a controlling order

}  // namespace cnm::ntx_sub
