// The matching loop's look-ahead.
#include "job/seek_look_ahead.h"

#include "rdd/area.h"
#include "rdd/workarea.h"

namespace cnm {

SeekLookAhead::SeekLookAhead(int productArea, int correspondenceArea, const Symbol& code, size_t searchDigits)
    : searchDigits_(searchDigits) {
  products_ = areaAt(static_cast<uint32_t>(productArea));
  codes_ = areaAt(static_cast<uint32_t>(correspondenceArea));
  if (products_) codeField_ = products_->fieldIndex(code);
  if (codeField_ == 0) products_ = nullptr;
}

void SeekLookAhead::productBegins() {
  if (!products_ || !codes_) return;
  uint32_t current = 0;
  if (!products_->reportRecordNumber(&current)) return;
  products_->prefetchField(current + kCodeFetchDistance, codeField_);
  std::string_view code;
  if (!products_->peekField(current + kDistance, codeField_, &code)) return;
  // The loop's search code: the code's digits, the first searchDigits_.
  char digits[32];
  size_t n = 0;
  for (char c : code) {
    if (c < '0' || c > '9') continue;
    digits[n++] = c;
    if (n == searchDigits_ || n == sizeof digits) break;
  }
  if (n == 0) return;  // no seek for it
  // After a miss the loop seeks the code's leading parts, longest first.
  codes_->expectSeek(std::string_view(digits, n), true);
}

}  // namespace cnm
