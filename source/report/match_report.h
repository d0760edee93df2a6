// The match report (--report FILE): what the job did for each product, as
// a CSV file (csv.h) in UTF-8 without a byte-order mark. A header line,
// then one line per product in record order, deleted products included:
//
//   COLUMN         VALUE
//   record         the product's record number in as.dbf
//   deleted        true or false
//   pkwiu          PKWIU as stored, trailing blanks removed
//   search         the search code: the first ten digits of PKWIU (empty
//                  when it has none)
//   match          equal      the first seek found a code equal to the
//                             search code
//                  longer     the first seek found a longer code that
//                             begins with it
//                  shortened  a seek found a code after dropping digits
//                  miss       no seek found one
//                  no digits  no seek was made
//   matched        the digits whose seek succeeded (empty on a miss)
//   source_record  the record number of the correspondence row used, the
//                  same in pkwiu_cn.dbf and pkwiucn.dbf (empty on a miss)
//   cn             the value written into WEXTAR, cut or filled to its
//                  width, trailing blanks removed (empty when nothing is
//                  written: a miss, or a WEXTAR that takes no text)
//   previous       WEXTAR before the run, as the other fields below
//   choices        how many distinct CN codes the rows whose code begins
//                  with `matched` give (choice_count.h): 1 to 9, or 10+;
//                  empty on a miss
//
// and then every other field of the product table by its name, in table
// order (report_fields.h). Text is read in the code page the product
// table's header names, or the one --codepage names (report_code_page.h).
//
// The file replaces FILE whole or not at all (replacing_file.h): the lines
// go to a temporary file beside it, which commit() renames over FILE once
// the run has ended normally, and anything else removes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frame/symbol.h"
#include "frame/value.h"
#include "report/choice_count.h"
#include "job/match_observer.h"
#include "platform/replacing_file.h"
#include "rtl/codepage.h"
#include "rtl/csv.h"
#include "rtl/text_scan.h"

namespace cnm {

class Area;

class MatchReport : public MatchObserver {
 public:
  MatchReport();
  ~MatchReport() override;
  MatchReport(const MatchReport&) = delete;
  MatchReport& operator=(const MatchReport&) = delete;

  // Creates the temporary file beside `fileName`; `codePage`, when given,
  // is the code page of the product table's text whatever its header says.
  // False with *reason when the file cannot be made.
  bool create(const std::string& fileName, std::optional<CodePage> codePage, std::string* reason);

  void rowNormalised() override;
  void productBegins(const Value& searchCode) override;
  void seekEnded(const Value& sought, bool found) override;
  void codeFound(const Value& code) override;
  void productEnds() override;
  void matchingEnded() override;

  // Every product has its line (matchingEnded came).
  bool ended() const { return ended_; }
  // Puts the file in place of FILE. False with *reason (and no file left)
  // when a write or the rename failed.
  bool commit(std::string* reason);
  // Removes the temporary file; FILE stays as it was.
  void discard() { file_.discard(); }
  bool isOpen() const { return file_.isOpen(); }

 private:
  enum class Match { kNoDigits, kMiss, kEqual, kLonger, kShortened };

  // The product table and its code page, and the header line: once, at
  // the first product or at the end.
  void start();
  // Sends the lines gathered so far to the file.
  void flush();
  // Whether the code of the row the seek found equals `sought`.
  bool foundCodeEquals(const Value& sought);
  // The product's record into record_, with the slack scans read after it.
  std::string_view loadRecord();

  ReplacingFile file_;
  std::string writeFailure_;
  std::optional<CodePage> codePageOverride_;
  CodePage codePage_ = CodePage::k852;
  bool started_ = false;
  bool ended_ = false;
  Area* products_ = nullptr;
  uint16_t pkwiuField_ = 0, wextarField_ = 0;
  Area* copy_ = nullptr;  // the working copy, in work area 1 while products are matched
  uint16_t copyCodeField_ = 0;
  Symbol pkwiu_{"PKWIU"}, wextar_{"WEXTAR"}, pkwiu2015_{"PKWIU_2015"};

  // The product whose turn it is. A hit on the first seek counts as kEqual
  // until productEnds tells it from kLonger. `cn_` holds the bytes as the
  // table has them, in its code page; WEXTAR before the write is kept as
  // its bytes at their place in `previousRecord_`, or as its value.
  PaddedText search_;
  std::vector<char> previousRecord_;
  Value previousValue_;
  int seeks_ = 0;
  Match match_ = Match::kNoDigits;
  Value matched_;
  uint32_t sourceRecord_ = 0;
  PaddedText cn_;

  // The plan of a line, made once by start(): the fields after `choices`,
  // the fields whose text comes from their value, and the room of all
  // that does not change from line to line.
  std::vector<uint16_t> trailingFields_;
  std::vector<uint16_t> valueFields_;
  size_t lineRoom_ = 0;

  ChoiceCounter choices_;
  CsvBuffer out_;  // lines not yet written
  Value scratch_;
  PaddedText matchedText_;
  std::vector<Value> values_;  // by field position: the values read for a line
  std::vector<char> record_;   // the product's record, or blanks when it cannot be read
};

}  // namespace cnm
