// DBFDBT: memo texts in a DBT file. See dbt_format.h for the layout.
#include "rdd/dbfdbt/dbfdbt1.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "rdd/coding.h"
#include "rdd/dbf_format.h"
#include "rdd/dbfdbt/dbt_format.h"
#include "rdd/dbfdbt/memo_codes.h"
#include "rdd/filename.h"
#include "rdd/workarea.h"

namespace cnm {
namespace {

constexpr const char* kMemoExtension = ".dbt";

}  // namespace

bool DBFDBT::isMemoField(uint16_t position) const {
  const std::vector<FieldInfo>& fields = fieldList();
  return position >= 1 && position <= fields.size() && fields[position - 1].kind == FieldKind::kMemo && hasMemo() &&
         memoFile().isOpen();
}

// ---- Memo file --------------------------------------------------------------------------

bool DBFDBT::openMemo(const OpenRequest&) {
  auto openFile = [&] {
    std::string found = findFile(memoFileName());
    int osCode = 0;
    if (!memoFile().open(osFileName(found), isReadOnly(), isShared() ? Share::kShared : Share::kExclusive, &osCode))
      return false;
    setMemoFileName(found);
    return true;
  };
  auto openError = [&] { return engineError(gen::kOpen, memo_sub::kOpen, kCanRetry | kCanDefault, memoFileName(), 0); };
  if (!retryOnFailure(openFile, openError, raiser())) return false;
  setMemoBlockSize(static_cast<uint32_t>(dbt::kBlockSize));
  return true;
}

bool DBFDBT::createMemo(const OpenRequest&) {
  auto createFile = [&] {
    int osCode = 0;
    return memoFile().create(osFileName(memoFileName()), &osCode);
  };
  auto createError = [&] { return engineError(gen::kCreate, memo_sub::kCreate, kCanRetry, memoFileName(), 0); };
  if (!retryOnFailure(createFile, createError, raiser())) return false;
  std::vector<uint8_t> block0(dbt::kBlockSize, 0);
  putLE32(&block0[dbt::kNextFreeBlockOffset], 1);
  int osCode = 0;
  if (!memoFile().writeAt(0, block0.data(), block0.size(), &osCode) || !memoFile().truncate(dbt::kBlockSize, &osCode))
    return writeFailure(memoFileName(), osCode);
  setMemoBlockSize(static_cast<uint32_t>(dbt::kBlockSize));
  noteMemoWritten();
  return true;
}

bool DBFDBT::saveHeader() {
  if (hasMemo() && versionByte() != dbf::kVersion30 && versionByte() != dbf::kVersion31) setVersionByte(dbf::kVersionMemo);
  return DBF::saveHeader();
}

bool DBFDBT::tableInfo(TableInfo item, Value* value) {
  if (item == TableInfo::kMemoExtension) {
    *value = Value::text(kMemoExtension);
    return true;
  }
  return DBF::tableInfo(item, value);
}

// ---- Reading --------------------------------------------------------------------------------

bool DBFDBT::readMemo(uint64_t block, std::string* text) {
  text->clear();
  if (block == 0) return true;
  // Pieces from the text's first block on, until the first 0x1A or a short
  // piece (the end of the file); the text can never grow beyond the file.
  // The first piece is one block, each next one twice as long, up to
  // kLongestPiece: a short text costs one read, a long one (or a file
  // without its end mark) a few.
  constexpr size_t kLongestPiece = 64 * 1024;
  size_t pieceSize = dbt::kBlockSize;
  for (uint64_t offset = block * dbt::kBlockSize;; offset += pieceSize, pieceSize = std::min(2 * pieceSize, kLongestPiece)) {
    const size_t had = text->size();
    text->resize(had + pieceSize);
    size_t got = 0;
    int osCode = 0;
    if (!memoFile().readAt(offset, text->data() + had, pieceSize, &got, &osCode)) {
      text->clear();
      raise(gen::kRead, memo_sub::kRead, 0, memoFileName(), osCode);
      return false;
    }
    text->resize(had + got);
    if (const void* end = std::memchr(text->data() + had, dbt::kTextEnd, got)) {
      text->resize(static_cast<size_t>(static_cast<const char*>(end) - text->data()));
      return true;
    }
    if (got < pieceSize) return true;
  }
}

bool DBFDBT::readField(uint16_t position, Value* value) {
  if (!isMemoField(position)) return DBF::readField(position, value);
  bool deleted = false;
  if (!isDeleted(&deleted)) return false;  // loads the buffer
  const FieldInfo& f = fieldList()[position - 1];
  std::string text;
  if (!readMemo(dbt::decodeReference(fieldBytes(f), f.length), &text)) return false;
  *value = Value::text(std::move(text), true);
  return true;
}

// ---- Writing --------------------------------------------------------------------------------

bool DBFDBT::nextFreeBlock(uint64_t* block) {
  // The first block after the bytes the file holds. A nextFreeBlock of 0
  // (the header block) or beyond that end is not trusted: a text written
  // there would overwrite the header or leave a hole of arbitrary size.
  uint64_t size = 0;
  memoFile().size(&size);
  uint64_t end = (size + dbt::kBlockSize - 1) / dbt::kBlockSize;
  if (end == 0) end = 1;
  uint8_t bytes[dbt::kNextFreeBlockSize];
  size_t got = 0;
  int osCode = 0;
  if (!memoFile().readAt(dbt::kNextFreeBlockOffset, bytes, sizeof bytes, &got, &osCode)) {
    raise(gen::kRead, memo_sub::kRead, 0, memoFileName(), osCode);
    return false;
  }
  uint64_t stored = got == sizeof bytes ? getLE32(bytes) : 0;
  *block = (stored == 0 || stored > end) ? end : stored;
  return true;
}

bool DBFDBT::writeField(uint16_t position, const Value& value) {
  if (!isMemoField(position)) return DBF::writeField(position, value);
  if (!value.isText()) {
    raise(gen::kDataType, memo_sub::kNotText, kCanDefault);
    return false;
  }
  bool deleted = false;
  if (!isDeleted(&deleted)) return false;  // loads the buffer
  if (!onRecord()) return true;
  if (!recordChanged() && !beginChange()) return false;

  const FieldInfo& f = fieldList()[position - 1];
  uint8_t* field = fieldBytes(f);
  const std::string& text = value.str();
  uint64_t n = text.size();
  uint64_t block = 0;
  if (n > 0) {
    uint64_t current = dbt::decodeReference(field, f.length);
    uint64_t next = 0;
    if (!nextFreeBlock(&next)) return false;
    bool inPlace = current != 0 && n < dbt::kBlockSize - 1 && current < next;
    block = inPlace ? current : next;
    // The reference must fit the field before anything is written.
    uint8_t probe[dbt::kDecimalReferenceWidth];
    if (!dbt::encodeReference(block, probe, f.length < sizeof probe ? f.length : sizeof probe)) {
      raise(gen::kDataWidth, memo_sub::kTooFar, kCanDefault);
      return false;
    }
    int osCode = 0;
    if (!inPlace) {
      uint64_t newNext = block + dbt::blocksFor(n);
      if (newNext > UINT32_MAX) {
        raise(gen::kDataWidth, memo_sub::kTooFar, kCanDefault);
        return false;
      }
      uint8_t bytes[dbt::kNextFreeBlockSize];
      putLE32(bytes, static_cast<uint32_t>(newNext));
      if (!memoFile().writeAt(dbt::kNextFreeBlockOffset, bytes, sizeof bytes, &osCode))
        return writeFailure(memoFileName(), osCode);
    }
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.resize(n + dbt::paddingFor(n), dbt::kTextEnd);
    if (!memoFile().writeAt(block * dbt::kBlockSize, bytes.data(), bytes.size(), &osCode))
      return writeFailure(memoFileName(), osCode);
  }
  dbt::encodeReference(block, field, f.length);
  noteMemoWritten();
  plainFlag();
  return true;
}

// ---- Registration -----------------------------------------------------------------------------

bool dbfdbtInitialise() {
  registerDriver(Driver{"DBF", [] { return std::unique_ptr<Area>(new DBF()); }, DBF::tableExists, DBF::dropTable});
  registerDriver(
      Driver{"DBFDBT", [] { return std::unique_ptr<Area>(new DBFDBT()); }, DBF::tableExists, DBF::dropTable});
  return true;
}

}  // namespace cnm
