// The error record: the description of one failure, built by the operation
// that failed and handed to the frame's failure handler (see launch.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "frame/value.h"

namespace cnm {

// The three "can" flags as one flag word.
enum CanFlag : int { kCanRetry = 1, kCanSubstitute = 2, kCanDefault = 4 };

// Generic codes (GenCode) used by the system.
namespace gen {
inline constexpr int kArgument = 1;
inline constexpr int kZeroDivisor = 5;
inline constexpr int kNoVariable = 14;
inline constexpr int kNoAlias = 15;
inline constexpr int kAliasIllegal = 17;
inline constexpr int kAliasInUse = 18;
inline constexpr int kCreate = 20;
inline constexpr int kOpen = 21;
inline constexpr int kClose = 22;
inline constexpr int kRead = 23;
inline constexpr int kWrite = 24;
inline constexpr int kUnsupported = 30;
inline constexpr int kCorruption = 32;
inline constexpr int kDataType = 33;
inline constexpr int kDataWidth = 34;
inline constexpr int kNoTable = 35;
inline constexpr int kNotIndexed = 36;
inline constexpr int kLockRequired = 38;
inline constexpr int kReadonly = 39;
inline constexpr int kAppendLock = 40;
inline constexpr int kLockFailure = 41;
}  // namespace gen

// The description text of a generic code; empty for codes without one.
const char* genCodeText(int genCode);

struct ErrorRecord {
  Value Args;  // nil, or an array of the operands
  bool CanDefault = false;
  bool CanRetry = false;
  bool CanSubstitute = false;
  Value Cargo;
  std::string Description;
  std::string FileName;
  int GenCode = 0;
  std::string Operation;
  int OsCode = 0;
  int Severity = 2;
  int SubCode = 0;
  std::string SubSystem;
  int Tries = 0;
  std::string ProcName;
  int ProcLine = 0;
  std::string ModuleName;

  // Depth of the call chain when the record was made; the failure report
  // starts its "Called from" lines below it, skipping the handler's levels.
  size_t chainDepth = 0;

  int flags() const;
  void setFlags(int flagWord);
};

// ERRORNEW: a new record with the given parts. Omitted module, procedure and
// line are those of the caller. A record requested while another is being
// made is refused (nullopt).
std::optional<ErrorRecord> ERRORNEW(std::string_view subSystem = {}, int genCode = 0, int subCode = 0,
                                    std::string_view operation = {}, std::string_view description = {},
                                    const Value& args = Value(), std::optional<std::string> module = {},
                                    std::optional<std::string> procName = {}, std::optional<int> procLine = {});

// The record every operation of the system builds: severity 2, the given
// subsystem and codes, the description from the generic-code table, the
// procedure running now. A refused record is unrecoverable error 9000.
ErrorRecord makeError(std::string_view subSystem, int genCode, int subCode, std::string_view operation = {},
                      int flags = 0, const Value& args = Value());

}  // namespace cnm
