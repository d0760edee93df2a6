// A small program that drives the console the way the job and the failure
// report do, for the end-to-end tests in a pseudo-terminal:
//
//   cnm_console_probe SCENARIO
//
//   job       the job's clear sequence, its two result lines and INKEY(10)
//   key       "ready", INKEY(10), then "key=<code> ms=<time in INKEY>"
//   wide      a line of exactly the screen's width, then QOUT("next")
//   scroll    text on the top rows and the last row, then a QOUT there
//   teletype  CR LF, a lone CR, backspace and bell through QQOUT
//   box       DISPBOX with the line frame, DISPOUTAT in two colours, the
//             cursor hidden
//   cancel    "ready", then INKEY(10) two procedures deep
//   mouse     "ready", INKEY(10) with every event, then the key and MROW/MCOL
//   fatal     "ready", a key, then unrecoverable error 9001
//   plain     QOUT lines and OUTSTD, for runs without a terminal
//
// Every scenario but "plain" ends with a wait for a key, so a test can read
// the screen first. The table close-all of the frame writes the file
// "closed" in the current directory, so a test can tell it ran.
#include <cstdio>
#include <string>

#include "frame/callchain.h"
#include "frame/frame.h"
#include "platform/clock.h"
#include "rtl/console.h"
#include "rtl/text.h"

using namespace cnm;

namespace {

Value txt(std::string s) { return Value::text(std::move(s)); }

void clearScreen(ProcScope& proc) {
  proc.at(1);
  SCROLL();
  SETPOS(0, 0);
  READKILL(Value::logical(true));
}

void showKey(ProcScope& proc, int line) {
  if (!proc.at(line)) return;
  uint64_t start = elapsedMs();
  int k = INKEY(10);
  uint64_t took = elapsedMs() - start;
  if (!proc.at(line + 1)) return;
  QOUT({txt("key=" + std::to_string(k) + " ms=" + std::to_string(took))});
}

void inner() {
  ProcScope proc("INNER");
  if (!proc.at(21)) return;
  INKEY(10);
}

void probe(const std::string& scenario) {
  ProcScope proc("PROBE");
  if (scenario == "plain") {
    QOUT({txt("Trafionych:"), STR(Value::integer(5), Value::integer(6))});
    QOUT({txt("NIEtrafone:"), STR(Value::integer(3), Value::integer(6))});
    QOUT();
    OUTSTD(std::vector<Value>{txt("out"), Value::logical(true)});
    showKey(proc, 5);
    return;
  }
  clearScreen(proc);
  if (scenario == "job") {
    proc.at(57);
    QOUT({plus(txt("Trafionych:"), STR(Value::integer(5), Value::integer(6)))});
    proc.at(58);
    QOUT({plus(txt("NIEtrafone:"), STR(Value::integer(3), Value::integer(6)))});
    proc.at(59);
    QOUT();
    proc.at(60);
    INKEY(10);
    return;
  }
  if (scenario == "key") {
    QOUT({txt("ready")});
    showKey(proc, 10);
    return;
  }
  if (scenario == "wide") {
    QQOUT(std::vector<Value>{txt(std::string(static_cast<size_t>(MAXCOL() + 1), 'W'))});
    QOUT({txt("next")});
  } else if (scenario == "scroll") {
    QQOUT(std::vector<Value>{txt("first")});
    SETPOS(1, 0);
    QQOUT(std::vector<Value>{txt("second")});
    SETPOS(MAXROW(), 0);
    QQOUT(std::vector<Value>{txt("bottom")});
    QOUT({txt("new")});
  } else if (scenario == "teletype") {
    QQOUT(std::vector<Value>{txt("a\r\nb\r\nabc\rX\nab\bY\nbe\all")});
  } else if (scenario == "box") {
    DISPBOX(1, 1, 4, 20, "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3 ", "W+/R");
    DISPOUTAT(2, 3, "hello", "W+/B");
    SETCURSOR(0);
  } else if (scenario == "mouse") {
    QOUT({txt("ready")});
    proc.at(35);
    int k = INKEY(10, 255);
    QOUT({txt("key=" + std::to_string(k) + " at " + std::to_string(MROW()) + "," + std::to_string(MCOL()))});
  } else if (scenario == "fatal") {
    QOUT({txt("ready")});
    proc.at(36);
    INKEY(10);
    unrecoverableError(9001);
  } else if (scenario == "cancel") {
    QOUT({txt("ready")});
    proc.at(30);
    inner();
    if (!proc.at(31)) return;
    QOUT({txt("not cancelled")});
  }
  if (!proc.at(40)) return;
  INKEY(10);
}

}  // namespace

int main(int argc, char** argv) {
  Runtime runtime;
  runtime.openConsole = consoleOpen;
  runtime.closeConsole = consoleClose;
  runtime.releaseSettings = consoleReleaseFiles;
  runtime.closeAllTables = [] {
    if (FILE* f = std::fopen("closed", "w")) std::fclose(f);
  };
  runtime.startProcedure = [](const std::vector<std::string>& args) { probe(args.empty() ? "" : args[0]); };
  return processEntry(argc, argv, std::move(runtime));
}
