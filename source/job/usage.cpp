// The usage text and the version line of the cnmapper executable.
#include "job/usage.h"

#include <string_view>

#include "platform/file.h"
#include "version.h"

namespace cnm {

// Arguments are compared one by one, without regard to which options take a value: in "--report
// --help" the second word counts as a help request, not as a file name. The scan stops at the
// first match, so "--dry-run --version --help" gives kVersion.
CommandLineRequest commandLineRequest(int argc, const char* const* argv) {
  // Starts at 1 because argv[0] is the program name; with argc 0 or 1 the loop body never runs and
  // the job is chosen.
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // Comparing through string_view compares the characters; == on the bare argv pointers would
    // compare addresses. The whole argument must match, so "--help=x" passes on.
    if (a == "--help" || a == "-h") return CommandLineRequest::kHelp;
    if (a == "--version") return CommandLineRequest::kVersion;
  }
  return CommandLineRequest::kRunJob;
}

const std::string& usageText() {
  // Built on the first call and kept until the process ends, so the returned reference stays good
  // between calls. The adjacent literals are joined into one string with nothing put between them:
  // each piece must carry its own "\n", or its line runs into the next.
  static const std::string text =
      "Usage: cnmapper [--report FILE [--codepage NAME]] [--dry-run] [//SWITCH]...\n"
      "       cnmapper --help | -h | --version\n"
      "\n"
      "Gives every product in the product table as.dbf the CN 2016 code that\n"
      "matches its PKWiU 2015 code, from the correspondence table pkwiu_cn.dbf.\n"
      "Works in the current directory:\n"
      "  1. copies pkwiu_cn.dbf to pkwiucn.dbf and keeps only the digits of the\n"
      "     copy's two codes (PKWIU_2015 and CN_2016);\n"
      "  2. builds the index pkwiucn.ntx over the copy;\n"
      "  3. looks up the digits of each product's PKWIU code, then ever shorter\n"
      "     leading parts of them, and writes the CN code of the first match\n"
      "     into the product's field WEXTAR;\n"
      "  4. prints how many products matched (Trafionych:) and how many did not\n"
      "     (NIEtrafone:), and waits up to ten seconds for a key.\n"
      "\n"
      "Files:\n"
      "  pkwiu_cn.dbf  read only\n"
      "  pkwiucn.dbf   working copy, replaced on every run\n"
      "  pkwiucn.ntx   index over the working copy, replaced on every run\n"
      "  as.dbf        changed in place (field WEXTAR)\n"
      "  error.log     written when a failure ends the run\n"
      "\n"
      "At a terminal the screen is cleared and a failure opens a message box.\n"
      "Without a terminal (cron, CI, setsid) and in the background of a shell,\n"
      "the result lines and a failure report go to standard output, and the\n"
      "key wait lasts the whole ten seconds.\n"
      "\n"
      "Switches, also read from the environment variable TALLIS, or from VORKEN\n"
      "when TALLIS is unset or empty (a list separated by blanks, semicolons,\n"
      "commas or tabs, each with or without the leading //):\n"
      "  //INFO        version, system and memory lines on the error output\n"
      "  //STDERR[:N]  error output to standard output (no N, or 0), or to the\n"
      "                descriptor N\n"
      "  //NOMOUSE     no mouse reports from the terminal\n"
      "  //NOALERT     a failure goes straight to its report, without a box\n"
      "Other arguments are ignored.\n"
      "\n"
      "Options:\n"
      "  --report FILE    also write FILE: a CSV line (UTF-8) per product with\n"
      "                   record, deleted, pkwiu, search, match, matched,\n"
      "                   source_record, cn, previous, choices and the product\n"
      "                   table's other fields; FILE is replaced only when the\n"
      "                   run ends normally\n"
      "  --codepage NAME  the product table's text is in code page NAME: 852,\n"
      "                   1250, 437, 1252 or mazovia (default: its header's, 852)\n"
      "  --dry-run        write no WEXTAR: as.dbf stays as it was\n"
      "  -h, --help       print this text and exit\n"
      "  --version        print the version and exit\n"
      "\n"
      "Exit status:\n"
      "  0  the job ran to its end, or it was cancelled (Alt+C at the\n"
      "     terminal, or the signal SIGINT, SIGTERM or SIGHUP)\n"
      "  1  a failure was reported (see error.log), or an unrecoverable error\n"
      "  2  an option was wrong, or the report could not be created or\n"
      "     written (the tables untouched when it could not be created)\n"
      "\n"
      "See cnmapper(1).\n";
  return text;
}

// The conversion to std::string makes the + a string concatenation; the caller gets a fresh string
// each time.
std::string versionLine() { return std::string(kVersionText) + "\n"; }

int answerCommandLineRequest(CommandLineRequest request) {
  // Everything except kVersion falls to the usage text, so kRunJob would print it too; the caller
  // has to sort that request out first. The two branches meet as a std::string value, which copies
  // the usage text.
  std::string text = request == CommandLineRequest::kVersion ? versionLine() : usageText();
  // Both texts already end in a newline, so nothing is added here. A partial write counts as
  // failure and gives 1.
  return writeToDescriptor(kStandardOutput, text) ? 0 : 1;
}

}  // namespace cnm
