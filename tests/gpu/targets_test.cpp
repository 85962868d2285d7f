#include "gpu/targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "base/allocator.h"

namespace tavrin::gpu {
namespace {

TEST(FirstTargetBytes, CountsBackBufferCacheAndBothSampledTargets) {
  struct Case {
    uint32_t w, h, samples;
    bool window;
    uint64_t layers;  // of w × h × 4 bytes
  };
  const Case cases[] = {
      {1280, 850, 4, true, 10},  // back buffer, cache, 4 colour and 4 depth-stencil samples
      {1280, 850, 4, false, 9},
      {1280, 850, 1, true, 3},  // no colour target of its own; one depth-stencil sample
      {1280, 850, 1, false, 2},
      {0, 0, 4, false, 9},  // a side of 0 counts as 1
  };
  for (const Case& c : cases) {
    const uint64_t layer = uint64_t{std::max(c.w, 1u)} * std::max(c.h, 1u) * 4;
    EXPECT_EQ(first_target_bytes(c.w, c.h, c.samples, c.window), layer * c.layers)
        << c.w << "x" << c.h << " samples " << c.samples << " window " << c.window;
  }
}

TEST(TargetsInProcessHeap, OnlyMesasSoftwareRenderers) {
  EXPECT_TRUE(targets_in_process_heap(AdapterInfo{"llvmpipe (LLVM 15.0.6, 256 bits)", "Gl"}));
  EXPECT_TRUE(targets_in_process_heap(AdapterInfo{"softpipe", "Gl"}));
  EXPECT_FALSE(targets_in_process_heap(AdapterInfo{"AMD Radeon Graphics (radeonsi, renoir, LLVM 15.0.6)", "Gl"}));
  EXPECT_FALSE(targets_in_process_heap(AdapterInfo{"", "Gl"}));
}

// What the warming is for: the blocks the driver then asks for, as large as a multisampled
// target, are taken from the memory the helpers wrote.
TEST(WarmHeap, TheNextLargeBlocksComeFromTheWarmedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator keeps freed blocks in quarantine instead of handing them out again";
#endif
  tune_allocator();
  const uint64_t target = uint64_t{1280} * 850 * 4 * 4;
  WarmHeap heap = start_warm_heap(2 * target);
  ASSERT_FALSE(heap.pieces.empty());
  ASSERT_FALSE(heap.helpers.empty());
  // One run of heap memory: nothing allocated between two pieces (a chunk header at most).
  for (size_t i = 1; i < heap.pieces.size(); ++i) {
    const auto prev = reinterpret_cast<uintptr_t>(heap.pieces[i - 1]);
    const auto next = reinterpret_cast<uintptr_t>(heap.pieces[i]);
    EXPECT_LT(next - prev - (size_t{8} << 20), 32u) << "a block lies between pieces " << i - 1 << " and " << i;
  }
  const auto [lo, hi] = std::minmax_element(heap.pieces.begin(), heap.pieces.end());
  const auto begin = reinterpret_cast<uintptr_t>(*lo);
  const auto end = reinterpret_cast<uintptr_t>(*hi) + (size_t{8} << 20);
  release_warm_heap(heap);
  EXPECT_TRUE(heap.pieces.empty());
  EXPECT_TRUE(heap.helpers.empty());

  void* a = std::malloc(target);
  void* b = std::malloc(target);
  for (void* p : {a, b}) {
    const auto at = reinterpret_cast<uintptr_t>(p);
    EXPECT_GE(at, begin);
    EXPECT_LE(at + target, end);
  }
  std::free(b);
  std::free(a);
}

}  // namespace
}  // namespace tavrin::gpu
