// The lookup of cached pages by offset: an open-addressing hash table with
// linear probing, grown by doubling to stay at most half full. A seek looks
// up one page per tree level, so this lookup is on the hot path.
#pragma once

#include <cstdint>
#include <vector>

namespace cnm::ntx {

class Page;

class PageIndex {
 public:
  PageIndex() : slots_(64) {}

  // The page cached at `offset`, or nullptr. REQUIRES: offset != 0.
  Page* find(uint32_t offset) const {
    for (size_t i = home(offset);; i = (i + 1) & mask()) {
      const Slot& s = slots_[i];
      if (s.offset == offset) return s.page;
      if (s.offset == 0) return nullptr;
    }
  }

  // Adds or replaces the entry of `offset`. REQUIRES: offset != 0.
  void insert(uint32_t offset, Page* page) {
    if (2 * (count_ + 1) > slots_.size()) rehash(slots_.size() * 2);
    size_t i = home(offset);
    while (slots_[i].offset != 0 && slots_[i].offset != offset) i = (i + 1) & mask();
    if (slots_[i].offset == 0) ++count_;
    slots_[i] = Slot{offset, page};
  }

  // Removes the entry of `offset` if there is one; the entries after it in
  // its probe run move back so that no lookup stops short.
  void erase(uint32_t offset) {
    size_t i = home(offset);
    while (slots_[i].offset != offset) {
      if (slots_[i].offset == 0) return;
      i = (i + 1) & mask();
    }
    slots_[i] = Slot();
    --count_;
    for (size_t j = (i + 1) & mask(); slots_[j].offset != 0; j = (j + 1) & mask()) {
      size_t h = home(slots_[j].offset);
      // Move the entry back when its home is not within (i, j].
      bool between = i <= j ? (h > i && h <= j) : (h > i || h <= j);
      if (!between) {
        slots_[i] = slots_[j];
        slots_[j] = Slot();
        i = j;
      }
    }
  }

  bool empty() const { return count_ == 0; }

  void clear() {
    slots_.assign(slots_.size(), Slot());
    count_ = 0;
  }

 private:
  struct Slot {
    uint32_t offset = 0;
    Page* page = nullptr;
  };

  size_t mask() const { return slots_.size() - 1; }
  // Offsets are multiples of 1024; mix the page number.
  size_t home(uint32_t offset) const { return ((offset >> 10) * 2654435761u) & mask(); }

  void rehash(size_t size) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(size, Slot());
    count_ = 0;
    for (const Slot& s : old)
      if (s.offset != 0) insert(s.offset, s.page);
  }

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace cnm::ntx
