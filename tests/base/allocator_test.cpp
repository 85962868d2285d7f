// When the heap is handed back to the kernel: after the resident memory beyond the live heap
// grew by a step since the last trim.
#include "base/allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

constexpr uint64_t kMiB = 1ull << 20;

HeapFigures figures(uint64_t resident_mib, uint64_t in_use_mib) { return {resident_mib * kMiB, in_use_mib * kMiB}; }

TEST(HeapTrim, DueOnceTheSlackGrewByAStep) {
  struct Case {
    const char* name;
    std::optional<uint64_t> noted_mib;
    HeapFigures now;
    bool due;
  };
  const Case cases[] = {
      {"the first look only notes", std::nullopt, figures(2000, 100), false},
      {"grown by less than a step", 150, figures(400, 130), false},
      {"grown by exactly a step", 150, figures(400, 122), true},
      {"grown by more", 150, figures(900, 300), true},
      {"the live heap grew, not the slack", 150, figures(900, 700), false},
      {"less slack than noted", 150, figures(200, 100), false},
      {"live bytes beyond the resident set", 0, figures(100, 300), false},
  };
  for (const Case& c : cases) {
    HeapTrim trim;
    if (c.noted_mib) trim.slack = *c.noted_mib * kMiB;
    EXPECT_EQ(heap_trim_due(trim, c.now), c.due) << c.name;
  }
}

// Growth counts from the least slack seen since the last trim, and a trim starts it afresh from
// what it left.
TEST(HeapTrim, TheNotedSlackFollowsItsLowAndTheTrim) {
  HeapTrim trim;
  note_heap_slack(trim, figures(400, 100), false);
  EXPECT_EQ(trim.slack, 300 * kMiB);
  note_heap_slack(trim, figures(380, 180), false);  // the allocator gave its top back
  EXPECT_EQ(trim.slack, 200 * kMiB);
  note_heap_slack(trim, figures(600, 100), false);
  EXPECT_EQ(trim.slack, 200 * kMiB);
  EXPECT_TRUE(heap_trim_due(trim, figures(600, 100)));
  note_heap_slack(trim, figures(350, 100), true);
  EXPECT_EQ(trim.slack, 250 * kMiB);
  EXPECT_FALSE(heap_trim_due(trim, figures(470, 100)));
  EXPECT_TRUE(heap_trim_due(trim, figures(480, 100)));
}

// This process's own figures: a resident set, and live heap that follows an allocation.
TEST(HeapTrim, ReadsThisProcesssFigures) {
  const HeapFigures before = read_heap_figures();
  EXPECT_GT(before.resident, 0u);
  char* volatile block = new char[4 * kMiB];
  const HeapFigures after = read_heap_figures();
#if !defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's allocator takes the block, so glibc's heap figures do not see it.
  EXPECT_GE(after.in_use, before.in_use + 4 * kMiB);
#endif
  delete[] block;
}

#if !defined(__SANITIZE_ADDRESS__)
// A worker's blocks freed after its job: a trim gives them back to the system as it does the UI
// thread's, rather than a private arena keeping them resident. In a process of its own (the
// threadsafe death-test style starts the test binary anew), as arenas made by other tests would
// otherwise take the worker.
TEST(HeapTrimDeathTest, AWorkersFreedBlocksGoBackWithATrim) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        tune_allocator();
        const uint64_t before = read_heap_figures().resident;
        std::thread([] {
          // 40 MiB in blocks below the mmap threshold, written, then freed.
          constexpr size_t kBlock = 256 * 1024;
          std::vector<void*> blocks;
          for (int i = 0; i < 160; ++i) {
            void* p = std::malloc(kBlock);
            std::memset(p, 1, kBlock);
            blocks.push_back(p);
          }
          for (void* p : blocks) std::free(p);
        }).join();
        (void)trim_heap();
        const uint64_t after = read_heap_figures().resident;
        std::exit(after < before + 8 * kMiB ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace tavrin
