// The matching loop takes no memory from the heap per product: twice the
// products cost (about) the same number of allocations, whether a seek is
// answered from the memo of seeks, goes down the tree, or misses. Every
// allocation of this test program is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "frame/memvar.h"
#include "job/job.h"
#include "job/job_test_support.h"
#include "rdd/dbfntx/dbfntx1.h"
#include "rdd/table_test_support.h"
#include "rdd/workarea.h"
#include "rtl/console.h"
#include "support/recording_handler.h"

namespace {
std::atomic<unsigned long> g_allocations{0};
}  // namespace

// Every plain and nothrow form is replaced, so that no allocation meets a
// release of another family (the sanitizers check that). The replacements
// pair malloc with free; GCC takes the inlined pair
// of a replaced new and delete for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace cnm {
namespace {

std::string padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

constexpr int kRows = 4000;

// Seven digits of correspondence row k, all distinct, none starting with 0.
std::string rowDigits(int k) { return std::to_string(1000000 + 37 * k); }

// i in letters: a code with no digit, distinct for each i.
std::string letters(int i) {
  std::string s;
  do {
    s += static_cast<char>('A' + i % 26);
    i /= 26;
  } while (i != 0);
  return s;
}

// "dd.dd.dd.d" from seven digits.
std::string dotted(const std::string& d) {
  return d.substr(0, 2) + "." + d.substr(2, 2) + "." + d.substr(4, 2) + "." + d.substr(6);
}

// 4,000 correspondence rows of distinct codes, and products whose codes are
// all distinct too, so that no seek repeats one made before and every one
// goes down the tree: products that hit at once, hit after shortening,
// miss after all ten seeks, or hold no digit, in turn.
void writeTables(int products) {
  test::DbfBytes corr;
  corr.fields = {{"PKWIU_2015", 'C', 12}, {"CN_2016", 'C', 12}};
  for (int k = 0; k < kRows; ++k)
    corr.records.push_back(" " + padded(dotted(rowDigits(k)), 12) + padded(std::to_string(1000 + k) + " 00 00", 12));
  corr.write("pkwiu_cn.dbf");
  test::DbfBytes as;
  as.fields = {{"INDEKS", 'C', 8}, {"PKWIU", 'C', 14}, {"WEXTAR", 'C', 10}};
  for (int i = 0; i < products; ++i) {
    std::string code;
    switch (i % 4) {
      case 0: code = dotted(rowDigits(i % kRows)); break;                              // a row's code
      case 1: code = dotted(rowDigits(i % kRows)) + std::to_string(10 + i % 89); break;  // longer: shortened
      case 2: code = "0" + std::to_string(100000000 + i); break;                       // no row starts with 0
      default: code = "X-" + letters(i); break;                                     // no digit at all
    }
    as.records.push_back(" " + padded("P" + std::to_string(i), 8) + padded(code, 14) + padded("", 10));
  }
  as.write("as.dbf");
}

class JobAllocationTest : public test::JobEngineTest {
 protected:
  // Allocations of one run of the job over `products` products.
  unsigned long allocationsFor(int products) {
    writeTables(products);
    putKey(13);  // the final key wait ends at once
    unsigned long before = g_allocations.load();
    MAIN();
    unsigned long used = g_allocations.load() - before;
    closeAllAreas();
    EXPECT_EQ(findVariable("I")->asInt(), products / 2);
    EXPECT_EQ(findVariable("J")->asInt(), products / 2);
    return used;
  }

  test::ScratchDir dir;
  test::RecordingHandler handler;
};

// A first run makes what every run shares (names, tables of the frame) and
// is not counted; 1,600 more products then cost a few allocations at most
// (buffers that grow once).
TEST_F(JobAllocationTest, NoHeapAllocationPerProduct) {
  allocationsFor(1600);
  unsigned long small = allocationsFor(1600);
  unsigned long large = allocationsFor(3200);
  EXPECT_GT(small, 0u);  // the counter counts
  EXPECT_LT(large, small + 40) << "1600 products: " << small << ", 3200 products: " << large;
  EXPECT_EQ(handler.count(), 0u);
}

}  // namespace
}  // namespace cnm
