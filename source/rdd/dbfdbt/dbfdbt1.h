// DBFDBT: memo fields kept in a DBT file beside the table.
//
// Derives from DBF and takes over only what concerns memo texts: the memo
// file (opened with the table, created with a table that has memo fields),
// reading and writing "M" fields, the version byte 0x83 of a table with
// memo fields, and the memo extension ".dbt". Every other call passes to
// DBF. The memo file layout is documented in dbt_format.h.
#pragma once

#include <string>

#include "rdd/dbf1.h"

namespace cnm {

class DBFDBT : public DBF {
 public:
  DBFDBT() = default;
  ~DBFDBT() override = default;

  // A memo field of a table whose memo file is open reads as the memo text
  // (memo-marked); every other field as in DBF.
  bool readField(uint16_t position, Value* value) override;
  // A memo field takes a character or memo value: the text goes to the memo
  // file and its block number into the field. Any other value raises "Data
  // type error" and the write fails.
  bool writeField(uint16_t position, const Value& value) override;
  // Adds the memo extension ".dbt".
  bool tableInfo(TableInfo item, Value* value) override;
  const char* driverName() const override { return "DBFDBT"; }
  // Creates memoFileName (replacing a file of that name) holding block 0
  // with nextFreeBlock 1. "Create error" may be retried, never defaulted.
  bool createMemo(const OpenRequest& request) override;
  // Opens memoFileName (searched like the table) with the table's sharing.
  // "Open error" may be retried.
  bool openMemo(const OpenRequest& request) override;
  // A table with memo fields gets the version byte 0x83 (0x30 and 0x31 stay).
  bool saveHeader() override;

 protected:
  // Whether field `position` is a memo field served by the memo file.
  bool isMemoField(uint16_t position) const;
  // The text of the memo starting at `block` (empty for block 0).
  bool readMemo(uint64_t block, std::string* text);
  // The block where a new text goes: nextFreeBlock, kept within the file.
  bool nextFreeBlock(uint64_t* block);
};

// The memo driver's initialiser: registers "DBF" and "DBFDBT".
bool dbfdbtInitialise();

}  // namespace cnm
