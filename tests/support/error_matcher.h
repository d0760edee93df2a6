// One matcher for an error record: the parts a test expects, each checked
// only when given, and every part that differs named in the failure.
//
//   EXPECT_THAT(handler.last(), test::IsError({.genCode = 21, .subCode = 1001,
//                                              .fileName = "as.dbf", .osCode = 2}));
//   ASSERT_THAT(handler.records(), ElementsAre(test::IsError({.genCode = 32})));
#pragma once

#include <gmock/gmock.h>

#include <optional>
#include <ostream>
#include <string>

#include "frame/error.h"

namespace cnm {

// How gtest shows an error record in a failure: its parts, not its bytes.
inline void PrintTo(const ErrorRecord& r, std::ostream* os) {
  *os << "{SubSystem " << ::testing::PrintToString(r.SubSystem) << ", GenCode " << r.GenCode << ", SubCode "
      << r.SubCode << ", Description " << ::testing::PrintToString(r.Description) << ", Operation "
      << ::testing::PrintToString(r.Operation) << ", FileName " << ::testing::PrintToString(r.FileName)
      << ", OsCode " << r.OsCode << ", flags() " << r.flags() << ", Tries " << r.Tries << ", Severity "
      << r.Severity << "}";
}

namespace test {

// The expected parts, in the order the designated initialisers take them
// (each has a default, so that a part left out is no missing initialiser).
struct ErrorParts {
  std::optional<std::string> subSystem = std::nullopt;
  std::optional<int> genCode = std::nullopt;
  std::optional<int> subCode = std::nullopt;
  std::optional<std::string> description = std::nullopt;
  std::optional<std::string> operation = std::nullopt;
  std::optional<std::string> fileName = std::nullopt;
  std::optional<int> osCode = std::nullopt;
  std::optional<int> flags = std::nullopt;  // kCanRetry | kCanSubstitute | kCanDefault, exactly
  std::optional<int> tries = std::nullopt;
  std::optional<int> severity = std::nullopt;
};

class ErrorRecordMatcher {
 public:
  using is_gtest_matcher = void;

  explicit ErrorRecordMatcher(ErrorParts expected) : expected_(std::move(expected)) {}

  bool MatchAndExplain(const ErrorRecord& r, std::ostream* why) const {
    bool ok = true;
    auto check = [&](const char* part, const auto& want, const auto& got) {
      if (!want || *want == got) return;
      if (why) *why << (ok ? "" : ", ") << part << " is " << ::testing::PrintToString(got);
      ok = false;
    };
    check("SubSystem", expected_.subSystem, r.SubSystem);
    check("GenCode", expected_.genCode, r.GenCode);
    check("SubCode", expected_.subCode, r.SubCode);
    check("Description", expected_.description, r.Description);
    check("Operation", expected_.operation, r.Operation);
    check("FileName", expected_.fileName, r.FileName);
    check("OsCode", expected_.osCode, r.OsCode);
    check("flags()", expected_.flags, r.flags());
    check("Tries", expected_.tries, r.Tries);
    check("Severity", expected_.severity, r.Severity);
    return ok;
  }

  void DescribeTo(std::ostream* os) const { describe(os, "is an error record with"); }
  void DescribeNegationTo(std::ostream* os) const { describe(os, "is not an error record with"); }

 private:
  void describe(std::ostream* os, const char* lead) const {
    *os << lead;
    const char* sep = " ";
    auto part = [&](const char* name, const auto& want) {
      if (!want) return;
      *os << sep << name << " " << ::testing::PrintToString(*want);
      sep = ", ";
    };
    part("SubSystem", expected_.subSystem);
    part("GenCode", expected_.genCode);
    part("SubCode", expected_.subCode);
    part("Description", expected_.description);
    part("Operation", expected_.operation);
    part("FileName", expected_.fileName);
    part("OsCode", expected_.osCode);
    part("flags()", expected_.flags);
    part("Tries", expected_.tries);
    part("Severity", expected_.severity);
  }

  ErrorParts expected_;
};

inline ErrorRecordMatcher IsError(ErrorParts expected) { return ErrorRecordMatcher(std::move(expected)); }

}  // namespace test
}  // namespace cnm
