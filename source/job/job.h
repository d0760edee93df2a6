// The code-matching job.
#pragma once

#include <span>

#include "frame/value.h"

namespace cnm {

// The module name failure reports show for the job's procedures.
inline constexpr const char kJobModule[] = "job.cpp";

// The job's work areas: the correspondence table and then its working copy
// with the index, and the product table.
inline constexpr int kCorrespondenceArea = 1;
inline constexpr int kProductArea = 2;

// The digits ("1234567890", bytes 0x30..0x39) of the first argument, in
// their order. With exactly two arguments and a second one above zero, the
// walk stops once that many digits have been collected. A first argument
// without a length fails with BASE 1/1111 "LEN" (substitute only).
Value CYFRY(std::span<const Value> args);
inline Value CYFRY(const Value& text) { return CYFRY(std::span<const Value>(&text, 1)); }
// CYFRY(text) into *digits, whose text buffer is reused: a loop that
// filters a code per record allocates and copies no value for it.
void CYFRY(const Value& text, Value* digits);

class MatchObserver;

// What a run of the job may do beyond the job itself; the defaults are the
// job alone.
struct JobHooks {
  // Told about the matching of every product (match_observer.h); null: none.
  MatchObserver* observer = nullptr;
  // No WEXTAR is written: the field is only looked up where it would be.
  bool dryRun = false;
};

// The whole job: the working copy, its index, the matching of every product,
// the result lines and the final key wait.
void MAIN();
// The same, with the observer and dry run of `hooks`.
void MAIN(const JobHooks& hooks);

}  // namespace cnm
