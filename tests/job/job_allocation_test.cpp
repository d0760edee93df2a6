// The matching loop takes no memory from the heap per product: twice the
// products cost (about) the same number of allocations. Every allocation
// of this test program is counted.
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

// Correspondence rows with codes of several lengths; products whose codes
// hit at once, hit after shortening, miss after every seek, or hold no
// digit, in a fixed mix.
void writeTables(int products) {
  test::DbfBytes corr;
  corr.fields = {{"PKWIU_2015", 'C', 12}, {"CN_2016", 'C', 12}};
  const char* codes[] = {"01.11.11.0", "01.11.12.0", "01.12", "02.10.11", "9", "10.51.40.5", "20.1"};
  for (int i = 0; i < 40; ++i)
    corr.records.push_back(" " + padded(codes[i % 7], 12) + padded(std::to_string(1000 + i) + " 00 00", 12));
  corr.write("pkwiu_cn.dbf");
  test::DbfBytes as;
  as.fields = {{"INDEKS", 'C', 8}, {"PKWIU", 'C', 14}, {"WEXTAR", 'C', 10}};
  const char* mix[] = {"01.11.11.0", "01.12.99.1", "10.51.40.55", "55.55.55.5", "", "A.B", "99", "01.11.11.0.99.9"};
  for (int i = 0; i < products; ++i)
    as.records.push_back(" " + padded("P" + std::to_string(i), 8) + padded(mix[i % 8], 14) + padded("", 10));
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
    EXPECT_EQ(findVariable("I")->asInt() + findVariable("J")->asInt(), products);
    return used;
  }

  test::ScratchDir dir;
  test::RecordingHandler handler;
};

TEST_F(JobAllocationTest, NoHeapAllocationPerProduct) {
  unsigned long small = allocationsFor(800);
  unsigned long large = allocationsFor(1600);
  // 800 more products: a few allocations at most (buffers that grow once).
  EXPECT_GT(small, 0u);  // the counter counts
  EXPECT_LT(large, small + 40) << "800 products: " << small << ", 1600 products: " << large;
  EXPECT_EQ(handler.count(), 0u);
}

}  // namespace
}  // namespace cnm
