// When the heap is handed back to the kernel: after the resident memory beyond the live heap
// grew by a step since the last trim.
#include "base/allocator.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tavrin
