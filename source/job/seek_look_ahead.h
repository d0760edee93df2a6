// The matching loop's look-ahead: as each product begins, the code the
// loop will seek first for the product kDistance records further on is
// named to the correspondence table's order (Area::expectSeek), whose
// search then runs a page per product ahead of its seek (ntx_seek_ahead.h).
//
// Why: on codes spread over the whole index, each seek waits for its
// memo slot, two or three tree pages and the record it finds, one fetch
// from memory after another; a product's statements are too many for the
// processor to reach the next product's fetches meanwhile. Named ahead,
// those fetches overlap the work of the products in between.
//
// It reads the product's code where its table gives it without a read
// (Area::peekField) and the code is the one the loop computes (its first
// ten digits); it moves no cursor, changes no table and raises nothing.
// Where the drivers give no such bytes or take no hint, it does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/symbol.h"

namespace cnm {

class Area;

class SeekLookAhead {
 public:
  // Products ahead: one memo check and up to five tree pages, a step per
  // product, then products enough for the fetches the last step started
  // (the found record's) to arrive. Measured: 10 gains 2 % on a million
  // spread codes and 29 % on four million over 6.
  static constexpr uint32_t kDistance = 10;
  // Products ahead whose codes are fetched, so that the code read here
  // is in the cache: the hardware's own fetching of the table's lines
  // stops at each page of memory. Measured: 1.5 % on a million spread
  // codes; reading a byte of the code there instead (which would map its
  // page of the view early) cost 7 %.
  static constexpr uint32_t kCodeFetchDistance = 3 * kDistance;

  // Both tables open in their areas; `code` is the product table's field
  // the loop reads, `searchDigits` the digits it seeks at most.
  SeekLookAhead(int productArea, int correspondenceArea, const Symbol& code, size_t searchDigits);

  // The product table's current product begins.
  void productBegins();

 private:
  Area* products_ = nullptr;
  Area* codes_ = nullptr;
  uint16_t codeField_ = 0;
  size_t searchDigits_;
};

}  // namespace cnm
