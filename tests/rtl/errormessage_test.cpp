// The failure message and the operand list.
#include <gtest/gtest.h>

#include "frame/date.h"
#include "frame/error.h"
#include "rtl/errorsys.h"
#include "support/recording_handler.h"

namespace cnm {
namespace {

class ErrorMessage : public test::FreshFrameTest {};

// Fills only the fields the message is built from; severity 2, the default, is the one that reads
// "Error".
ErrorRecord record(std::string subSystem, int subCode, std::string description, std::string file = "",
                   std::string operation = "", int severity = 2) {
  ErrorRecord r;
  r.SubSystem = std::move(subSystem);
  r.SubCode = subCode;
  r.Description = std::move(description);
  r.FileName = std::move(file);
  r.Operation = std::move(operation);
  r.Severity = severity;
  return r;
}

// Severities 0 and 1 both read "Warning". The two blanks after the code stay even when the
// description is empty, and the colon appears only when there is a file name or an operation to
// follow it.
TEST_F(ErrorMessage, BuildsTheMessageFromTheRecord) {
  struct Case {
    ErrorRecord r;
    const char* message;
  } cases[] = {
      {record("DBFNTX", 1001, "Open error", "as.dbf"), "Error DBFNTX/1001  Open error: as.dbf"},
      // The file name wins over the operation.
      {record("DBFNTX", 1001, "Open error", "as.dbf", "DBUSEAREA"), "Error DBFNTX/1001  Open error: as.dbf"},
      {record("BASE", 1003, "Variable does not exist", "", "WEXTAR"), "Error BASE/1003  Variable does not exist: WEXTAR"},
      {record("DBCMD", 2001, "Workarea not in use"), "Error DBCMD/2001  Workarea not in use"},
      {record("BASE", 1, "Unknown", "", "", 1), "Warning BASE/1  Unknown"},
      {record("BASE", 0, "", "", "", 0), "Warning BASE/0  "},
      {record("BASE", -5, "x"), "Error BASE/-5  x"},
  };
  for (const Case& c : cases) EXPECT_EQ(ERRORMESSAGE(c.r), c.message);
}

TEST_F(ErrorMessage, OperandListWritesEachOperandWithItsTypeAndValue) {
  // Ten operands, so that the index reaches two digits and shows its padding to two places.
  // Between them they cover the type letters C, N, D, L, A, B, U and M; the second argument of the
  // last text makes it a memo.
  Array args = {
      Value::text("abc"),
      Value::integer(5),
      Value::real(3.25, kDefaultWidth, 2),
      Value::date(dayNumber(2016, 1, 31)),
      Value::logical(true),
      Value::logical(false),
      Value::array({Value(), Value()}),
      Value::block([](std::span<const Value>) { return Value(); }),
      Value(),
      Value::text("memo text", true),
  };
  // Numbers are padded on the left: 5 to ten columns, and 3.25 to thirteen, which is ten plus the
  // point and two decimals. An array gives only its item count, and NIL has a type but no value
  // part.
  EXPECT_EQ(operandList(Value::array(args)),
            " [ 1] = Type: C Val: abc"
            " [ 2] = Type: N Val:          5"
            " [ 3] = Type: N Val:          3.25"  // as STR writes it
            " [ 4] = Type: D Val: 20160131"
            " [ 5] = Type: L Val: .T."
            " [ 6] = Type: L Val: .F."
            " [ 7] = Type: A Val: { Array of 2 Items }"
            " [ 8] = Type: B Val: {|| Block }"
            " [ 9] = Type: U"
            " [10] = Type: M Val: memo text");
  // An empty array, NIL and a value that is no array all give an empty list, so a caller can pass
  // on whatever a record holds.
  EXPECT_EQ(operandList(Value::array()), "");
  EXPECT_EQ(operandList(Value()), "");
  EXPECT_EQ(operandList(Value::text("not an array")), "");
  // A number with its own width keeps it, as STR does.
  EXPECT_EQ(operandList(Value::array({Value::integer(42, 4)})), " [ 1] = Type: N Val:   42");
  // The empty date is written as eight blanks, the width of yyyymmdd.
  EXPECT_EQ(operandList(Value::array({Value::date(0)})), " [ 1] = Type: D Val:         ");
}

}  // namespace
}  // namespace cnm
