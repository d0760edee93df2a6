// Fixed output: the index driver's two notes on standard output, byte for
// byte as they have always been (people and scripts search for them). They
// go out through the frame's standard-output writer (frame.h), the one
// every other text on standard output takes. The frame's own fixed texts
// are in frame/fixed_texts.h.
#pragma once

namespace cnm::ntx::fixed_text {

// A record's old key was not in the index when its key changed; the new
// key is inserted all the same. The record number follows, in decimal.
inline constexpr char kKeyNotFound[] = "\n\rntxGoCold: Cannot find current key. ";
// The bulk build met a key value of no key kind and fails. The value's
// type number (frame/value.h, Type) follows, in decimal.
inline constexpr char kNoKeyKind[] = "vq_ntxTagDoIndex: vq_itemType( pItem ) = ";

}  // namespace cnm::ntx::fixed_text
