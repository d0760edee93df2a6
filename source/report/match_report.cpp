/*
 * Builds a CSV report with one line per product. For a product, productBegins resets the state and
 * captures the old WEXTAR, seekEnded and codeFound gather the outcome, and productEnds turns it
 * all into a line, so they have to come in that order. The first productBegins runs start(), which
 * looks up the tables and fields and writes the header. Lines collect in out_ and go to the file
 * in large pieces; a failed write is remembered in writeFailure_ and reported by commit.
 */
#include "report/match_report.h"

#include <cstring>
#include <string_view>

#include "job/job.h"
#include "report/report_code_page.h"
#include "report/report_fields.h"
#include "rdd/area.h"
#include "rdd/workarea.h"

namespace cnm {
namespace {

// Lines are written in pieces of about this size.
constexpr size_t kWriteSize = 64 * 1024;

// productEnds writes its values in this same order by hand, so a column moved here has to move
// there too.
constexpr std::string_view kColumns[] = {"record",  "deleted",       "pkwiu", "search",   "match",
                                         "matched", "source_record", "cn",    "previous", "choices"};

// The texts are indexed by the numeric value of Match and have to follow its order.
std::string_view matchText(int kind) {
  static constexpr std::string_view texts[] = {"no digits", "miss", "equal", "longer", "shortened"};
  return texts[kind];
}

uint32_t recordNumberOf(Area* area) {
  uint32_t number = 0;
  if (area) area->reportRecordNumber(&number);
  return number;
}

// Room of a line beside its texts: the numbers, words, commas and line end.
constexpr size_t kFixedRoom = 80;

char* putRaw(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

MatchReport::MatchReport() : out_(kWriteSize + 16 * 1024) {}
MatchReport::~MatchReport() = default;

bool MatchReport::create(const std::string& fileName, std::optional<CodePage> codePage, std::string* reason) {
  codePageOverride_ = codePage;
  return file_.create(fileName, reason);
}

void MatchReport::start() {
  started_ = true;
  products_ = areaAt(kProductArea);
  copy_ = areaAt(kCorrespondenceArea);
  if (copy_) copyCodeField_ = copy_->fieldIndex(pkwiu2015_);
  codePage_ = reportCodePage(products_ ? products_->codePageMark() : 0, codePageOverride_);
  std::string header;
  for (size_t i = 0; i < std::size(kColumns); ++i) appendCsvField(&header, kColumns[i], i == 0);
  if (products_) {
    pkwiuField_ = products_->fieldIndex(pkwiu_);
    wextarField_ = products_->fieldIndex(wextar_);
    const std::vector<FieldInfo>& fields = products_->fieldList();
    // Values are indexed by field position, which starts at 1; slot 0 is unused.
    values_.resize(fields.size() + 1);
    // The kScanSlack bytes lie behind the record itself and are left out of the views handed to
    // putFieldText. previousRecord_ has the same layout, so a field's offset serves in both.
    record_.assign(products_->recordLength() + kScanSlack, ' ');
    previousRecord_ = record_;
    lineRoom_ = kFixedRoom + kScanSlack;
    for (uint16_t position = 1; position <= fields.size(); ++position) {
      const FieldInfo& field = fields[position - 1];
      // Fields written straight from the record bytes have a fixed bound, summed here once for all
      // lines. Those that need a value are measured per product, except WEXTAR, whose old value
      // productBegins has already taken.
      if (!fieldTextNeedsValue(field))
        lineRoom_ += 1 + fieldTextRoom(field, Value());
      else if (position != wextarField_)
        valueFields_.push_back(position);
      // These two have named columns of their own and must not appear again among the trailing
      // ones.
      if (position == pkwiuField_ || position == wextarField_) continue;
      trailingFields_.push_back(position);
      std::string name;
      appendUtf8(&name, field.name, codePage_);
      appendCsvField(&header, name);
    }
  }
  header.append(kCsvLineEnd);
  out_.commit(putRaw(out_.room(header.size()), header));
}

void MatchReport::rowNormalised() { choices_.noteRow(areaAt(kCorrespondenceArea)); }

void MatchReport::productBegins(const Value& searchCode) {
  if (!started_) start();
  search_.assign(searchCode.isText() ? std::string_view(searchCode.str()) : std::string_view());
  seeks_ = 0;
  match_ = Match::kNoDigits;
  sourceRecord_ = 0;
  cn_.assign({});
  // WEXTAR before the job writes it: its bytes at their place in a record
  // of their own, or its value.
  if (!wextarField_) return;
  const FieldInfo& wextar = products_->fieldList()[wextarField_ - 1];
  std::string_view record;
  if (fieldTextNeedsValue(wextar)) {
    if (!products_->readField(wextarField_, &previousValue_)) previousValue_ = Value();
  } else if (products_->recordAsStored(&record)) {
    std::memcpy(previousRecord_.data() + wextar.offset, record.data() + wextar.offset, wextar.length);
  } else {
    // Blanks keep the previous product's bytes from being reported as this one's.
    std::memset(previousRecord_.data() + wextar.offset, ' ', wextar.length);
  }
}

void MatchReport::seekEnded(const Value& sought, bool found) {
  ++seeks_;
  if (!found) {
    // Not final: a later seek that finds a row replaces the miss.
    match_ = Match::kMiss;
    return;
  }
  matched_ = sought;
  sourceRecord_ = recordNumberOf(areaAt(kCorrespondenceArea));
  choices_.prepare(sought, sourceRecord_);
  // A miss on "1234" followed by a hit on "123" makes seeks_ 2, hence shortened. A hit on the
  // first seek stays equal until productEnds compares the whole code.
  match_ = seeks_ == 1 ? Match::kEqual : Match::kShortened;  // equal or longer: told at the end
}

// Reads the current row of the correspondence table, so the table must still stand where the last
// successful seek left it. A missing or unreadable field gives false, and the match is then
// reported as longer.
bool MatchReport::foundCodeEquals(const Value& sought) {
  if (!copy_ || !copyCodeField_ || !sought.isText()) return false;
  const FieldInfo& code = copy_->fieldList()[copyCodeField_ - 1];
  if (code.kind == FieldKind::kCharacter) {
    // The field alone, where it lies: the row's other bytes stay unread.
    return copy_->readField(copyCodeField_, &scratch_) && scratch_.isText() &&
           trimmedRight(scratch_.str()) == sought.str();
  }
  std::string_view record;
  return copy_->recordAsStored(&record) && trimmedRight(record.substr(code.offset, code.length)) == sought.str();
}

void MatchReport::codeFound(const Value& code) {
  // What the write makes of it: a character field takes the text cut or
  // filled to its width, a memo the whole text, any other field nothing.
  cn_.assign({});
  if (!wextarField_ || !code.isText()) return;
  const FieldInfo& wextar = products_->fieldList()[wextarField_ - 1];
  std::string_view text = code.str();
  if (wextar.kind == FieldKind::kCharacter)
    cn_.assign(text.substr(0, wextar.length));
  else if (wextar.kind == FieldKind::kMemo)
    cn_.assign(text);
}

// Copies the current record into the buffer that has slack behind it. A record that is not
// available, or has another length, becomes blanks, so field offsets stay within the buffer and no
// bytes of the last product remain.
std::string_view MatchReport::loadRecord() {
  const size_t length = record_.size() - kScanSlack;
  std::string_view stored;
  if (products_->recordAsStored(&stored) && stored.size() == length)
    std::memcpy(record_.data(), stored.data(), length);
  else
    std::memset(record_.data(), ' ', length);
  return std::string_view(record_.data(), length);
}

void MatchReport::productEnds() {
  if (!products_) return;
  // Taken before equal may turn into longer, and used below to leave the matched, source_record
  // and choices columns empty when nothing was found.
  const bool hit = match_ >= Match::kEqual;
  if (match_ == Match::kEqual && !foundCodeEquals(matched_)) match_ = Match::kLonger;
  const int choices = hit ? choices_.count(areaAt(kCorrespondenceArea), matched_) : 0;
  matchedText_.assign(hit && matched_.isText() ? std::string_view(matched_.str()) : std::string_view());

  // 1. The record, and the values the fields that need them hold.
  bool deleted = false;
  products_->isDeleted(&deleted);
  const std::string_view record = loadRecord();
  const std::vector<FieldInfo>& fields = products_->fieldList();
  // This sum has to be an upper bound for the whole line, because putRaw and the separators are
  // written without a limit check. A column added below needs its room added here or in lineRoom_.
  size_t room = lineRoom_ + csvTextRoom(search_.size()) + csvTextRoom(matchedText_.size()) + csvTextRoom(cn_.size());
  for (uint16_t position : valueFields_) {
    // A failed read leaves an empty value rather than the one of the last product.
    if (!products_->readField(position, &values_[position])) values_[position] = Value();
    room += 1 + fieldTextRoom(fields[position - 1], values_[position]);
  }
  const std::string_view previous(previousRecord_.data(), previousRecord_.size() - kScanSlack);
  if (wextarField_ && fieldTextNeedsValue(fields[wextarField_ - 1]))
    room += fieldTextRoom(fields[wextarField_ - 1], previousValue_);

  // 2. The line, in the room of all of it at once.
  char* p = out_.room(room);
  p = putDigits(p, recordNumberOf(products_));
  *p++ = ',';
  p = putRaw(p, deleted ? "true" : "false");
  *p++ = ',';
  // The comma after a column is written even when its field does not exist, so later columns keep
  // their positions under the header.
  if (pkwiuField_) p = putFieldText(p, fields[pkwiuField_ - 1], record, values_[pkwiuField_], codePage_);
  *p++ = ',';
  p = putPaddedCsvText(p, search_.data(), search_.size(), codePage_);
  *p++ = ',';
  p = putRaw(p, matchText(static_cast<int>(match_)));
  *p++ = ',';
  p = putPaddedCsvText(p, matchedText_.data(), matchedText_.size(), codePage_);
  *p++ = ',';
  if (hit) p = putDigits(p, sourceRecord_);
  *p++ = ',';
  p = putPaddedCsvText(p, cn_.data(), cn_.size(), codePage_);
  *p++ = ',';
  if (wextarField_) p = putFieldText(p, fields[wextarField_ - 1], previous, previousValue_, codePage_);
  *p++ = ',';
  // A count of 7 gives "7", and 10, where counting stops, gives "10+". A count of 0 leaves the
  // column empty.
  if (choices > 0) p = putDigits(p, static_cast<uint64_t>(choices));
  if (choices >= kManyChoices) *p++ = '+';
  for (uint16_t position : trailingFields_) {
    *p++ = ',';
    p = putFieldText(p, fields[position - 1], record, values_[position], codePage_);
  }
  p = putRaw(p, kCsvLineEnd);
  out_.commit(p);
  // Checked only after a complete line, so the file is written in whole lines.
  if (out_.size() >= kWriteSize) flush();
}

void MatchReport::flush() {
  if (out_.size() == 0) return;
  // Once a write has failed, later pieces are dropped unwritten and the first reason is kept. The
  // fallback text is needed because an empty writeFailure_ means no failure.
  if (writeFailure_.empty() && !file_.write(out_.data(), out_.size(), &writeFailure_) && writeFailure_.empty())
    writeFailure_ = "write failed";
  out_.clear();
}

void MatchReport::matchingEnded() {
  // With no product seen, the header has not been written yet; starting here still gives a report
  // with its column names.
  if (!started_) start();
  ended_ = true;
  flush();
}

// Sends what is still buffered first, since that last write can fail too. After any failed write
// the file is discarded instead of committed, and the reason goes to the caller.
bool MatchReport::commit(std::string* reason) {
  flush();
  if (!writeFailure_.empty()) {
    *reason = writeFailure_;
    file_.discard();
    return false;
  }
  return file_.commit(reason);
}

}  // namespace cnm
