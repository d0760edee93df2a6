// MAIN: the code-matching job.
//
// Each statement runs on its source line (failure reports show it), names
// are read and assigned by the operation layer's rules (a field of the
// current table shadows a variable of the same name on reading), and no
// result is checked: every failure is raised by the operation concerned.
// When quit has been requested, the job returns at once.
//
// The hooks (job.h) add nothing to a run without them: the observer is
// told between statements, and a dry run only looks WEXTAR up where a run
// writes it.
#include <utility>

#include "frame/callchain.h"
#include "frame/frame.h"
#include "job/job.h"
#include "job/match_observer.h"
#include "job/seek_look_ahead.h"
#include "rdd/dbcmd.h"
#include "rdd/names.h"
#include "rtl/console.h"
#include "rtl/text.h"

namespace cnm {
namespace {

constexpr int kSearchCodeLength = 10;
constexpr int kCounterWidth = 6;
constexpr double kKeyWaitSeconds = 10;

const Value kNone;

// The names the job uses, interned once.
struct Names {
  Symbol getlist{"GETLIST"}, pkwiu2015{"PKWIU_2015"}, cn2016{"CN_2016"}, pkwiu{"PKWIU"}, wextar{"WEXTAR"},
      i{"I"}, j{"J"}, mPkwiu{"M_PKWIU"};
};
const Names& names() {
  static const Names n;
  return n;
}

Value num(int64_t n) { return Value::integer(n); }
Value txt(const char* s) { return Value::text(s); }

// The numbers the loops pass, made once.
struct Numbers {
  Value one = num(1), minusOne = num(-1), searchCodeLength = num(kSearchCodeLength), recnoWidth = num(6),
        productArea = num(kProductArea), correspondenceArea = num(kCorrespondenceArea);
};
const Numbers& numbers() {
  static const Numbers k;
  return k;
}

// DBUSEAREA(.F., , name, , , .F.): the current area, default driver,
// default alias, default sharing, read-write.
void openTable(const char* name) {
  DBUSEAREA(Value::logical(false), kNone, txt(name), kNone, kNone, Value::logical(false), kNone);
}

// `name` := `name` + 1
void increment(const Symbol& name) {
  Value scratch;
  assignName(name, plus(nameValue(name, &scratch), numbers().one));
}

}  // namespace

void MAIN() { MAIN(JobHooks{}); }

void MAIN(const JobHooks& hooks) {
  ProcScope proc("MAIN", kJobModule);
  const Names& n = names();
  const Numbers& k = numbers();
  MatchObserver* const observer = hooks.observer;

  if (!proc.at(7)) return;  // the clear sequence
  SCROLL();
  SETPOS(0, 0);
  READKILL(Value::logical(true));
  assignName(n.getlist, Value::array());

  if (!proc.at(9)) return;
  DBSELECTAREA(num(kCorrespondenceArea));
  if (!proc.at(10)) return;
  openTable("pkwiu_cn");
  if (!proc.at(11)) return;
  internal::DBCOPY(txt("pkwiucn"), Value::array(), Value::block([](std::span<const Value>) { return Value::logical(true); }),
           kNone, kNone, kNone, Value::logical(false), kNone);
  if (!proc.at(12)) return;
  DBCLOSEAREA();
  if (!proc.at(13)) return;
  openTable("pkwiucn");

  // What the loops read and filter goes into values kept from one record to
  // the next: a field read into one, or digits filtered into one, reuse its
  // text buffer instead of making a value each time.
  Value field, digits, cnCode;

  // Normalisation: both codes of every record reduced to their digits.
  while (proc.at(14) && !DBEOF()) {
    if (!proc.at(15)) return;
    CYFRY(nameValue(n.pkwiu2015, &field), &digits);
    writeFieldByName(n.pkwiu2015, digits);
    if (!proc.at(16)) return;
    CYFRY(nameValue(n.cn2016, &field), &digits);
    writeFieldByName(n.cn2016, digits);
    if (observer) observer->rowNormalised();
    if (!proc.at(17)) return;
    DBSKIP(k.one);
  }
  if (!proc.at(20)) return;
  DBCREATEINDEX(txt("pkwiucn"), txt("pkwiu_2015+STR(RECNO(),6)"), Value::block([](std::span<const Value>) {
                  return plus(readName(names().pkwiu2015), STR(num(RECNO()), numbers().recnoWidth));
                }),
                kNone);
  if (!proc.at(21)) return;
  ORDLISTCLEAR();
  ORDLISTADD(txt("pkwiucn"));

  if (!proc.at(23)) return;
  assignName(n.i, num(0));
  if (!proc.at(24)) return;
  assignName(n.j, num(0));

  if (!proc.at(27)) return;
  DBSELECTAREA(num(kProductArea));
  if (!proc.at(28)) return;
  openTable("as");

  // Matching: the longest leading part of the product's digits (ten at most)
  // that some normalised correspondence code begins with. The digits with
  // the spaces appended are built in one reused value: the text is longer
  // than a string holds without a heap buffer.
  Value padded = Value::text("");
  Value scratch, scratch2;  // a name's value when a field gives it (nameValue)
  // The first seeks of the products further on, begun ahead of them.
  SeekLookAhead lookAhead(kProductArea, kCorrespondenceArea, n.pkwiu, kSearchCodeLength);
  const Value tenSpaces = SPACE(num(kSearchCodeLength));
  while (proc.at(29) && !DBEOF()) {
    if (!proc.at(30)) return;
    lookAhead.productBegins();
    CYFRY(nameValue(n.pkwiu, &field), &digits);
    plusInto(&padded, digits, tenSpaces);
    Value searchCode = ALLTRIM(SUBSTR(padded, k.one, k.searchCodeLength));
    if (observer) observer->productBegins(searchCode);
    assignName(n.mPkwiu, std::move(searchCode));
    if (!proc.at(31)) return;
    if (EMPTY(nameValue(n.mPkwiu, &scratch))) {
      if (!proc.at(49)) return;
      increment(n.j);
    } else {
      while (proc.at(32) && !EMPTY(nameValue(n.mPkwiu, &scratch))) {
        if (!proc.at(33)) return;
        DBSELECTAREA(k.correspondenceArea);
        if (!proc.at(34)) return;
        const Value& sought = nameValue(n.mPkwiu, &scratch);
        DBSEEK(sought);
        if (!proc.at(35)) return;
        const bool found = FOUND();
        if (observer) observer->seekEnded(sought, found);
        if (found) {
          if (!proc.at(36)) return;
          DBSELECTAREA(k.productArea);
          if (!proc.at(37)) return;
          readAliasField("PKWIUCN", n.cn2016, &cnCode);
          if (observer) observer->codeFound(cnCode);
          if (hooks.dryRun)
            checkFieldByName(n.wextar);
          else
            writeFieldByName(n.wextar, cnCode);
          if (!proc.at(38)) return;
          increment(n.i);
          break;
        }
        if (!proc.at(41)) return;
        const Value& code = nameValue(n.mPkwiu, &scratch);
        assignName(n.mPkwiu, SUBSTR(code, k.one, plus(LEN(nameValue(n.mPkwiu, &scratch2)), k.minusOne)));
        if (!proc.at(42)) return;
        if (EMPTY(nameValue(n.mPkwiu, &scratch))) {
          if (!proc.at(43)) return;
          increment(n.j);
        }
      }
    }
    if (!proc.at(52)) return;
    DBSELECTAREA(k.productArea);
    if (observer) observer->productEnds();
    if (!proc.at(53)) return;
    DBSKIP(k.one);
  }
  if (quitRequested()) return;
  if (observer) observer->matchingEnded();

  if (!proc.at(57)) return;
  QOUT({plus(txt("Trafionych:"), STR(readName(n.i), num(kCounterWidth)))});
  if (!proc.at(58)) return;
  QOUT({plus(txt("NIEtrafone:"), STR(readName(n.j), num(kCounterWidth)))});
  if (!proc.at(59)) return;
  QOUT();
  if (!proc.at(60)) return;
  INKEY(kKeyWaitSeconds);
  proc.setLine(61);
}

}  // namespace cnm
