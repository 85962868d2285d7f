// The export's helpers: work comes back in the order it was handed over and is finished when it
// is taken back, whatever the number of helpers; what is out never passes the byte budget or the
// job limit, and a job bigger than the budget goes alone.
#include "export/export_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "export/font_streams.h"
#include "export/pdf_file.h"
#include "media/builtin_faces.h"

namespace tavrin {
namespace {

// Holds jobs until the test lets them go.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  void wait() {
    std::unique_lock<std::mutex> lock(mutex);
    opened.wait(lock, [&] { return open; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      open = true;
    }
    opened.notify_all();
  }
};

TEST(ExportPool, WorkComesBackInOrderAndFinishedWithAnyNumberOfHelpers) {
  for (size_t helpers : {0u, 1u, 3u, 8u}) {
    SCOPED_TRACE(helpers);
    ExportPool pool;
    pool.budget = 10'000;
    start_export_pool(pool, helpers);
    constexpr size_t kJobs = 60;
    std::vector<std::string> made(kJobs);
    std::vector<std::atomic<bool>> done(kJobs);
    std::vector<size_t> taken;
    const auto take_one = [&] {
      ASSERT_TRUE(take_back_oldest(pool));
      const size_t k = taken.size();
      EXPECT_TRUE(done[k].load()) << "taken back before its work ended: " << k;
      taken.push_back(k);
    };
    for (size_t k = 0; k < kJobs; ++k) {
      // Uneven work, so later jobs often end before earlier ones.
      const uint64_t estimate = 100 + 700 * (k % 5);
      while (!export_pool_has_room(pool, estimate)) take_one();
      const uint64_t number = hand_over(pool, estimate, [&made, &done, k] {
        std::string s;
        for (size_t i = 0; i < (k % 7) * 20'000; ++i) s.push_back(static_cast<char>('a' + (i * k) % 26));
        made[k] = std::to_string(k) + ":" + std::to_string(s.size());
        done[k] = true;
        return uint64_t{64};
      });
      EXPECT_EQ(number, k);
    }
    while (export_jobs_out(pool) > 0) take_one();
    EXPECT_FALSE(take_back_oldest(pool));
    ASSERT_EQ(taken.size(), kJobs);
    for (size_t k = 0; k < kJobs; ++k) EXPECT_EQ(made[k], std::to_string(k) + ":" + std::to_string((k % 7) * 20'000));
    EXPECT_LE(pool.peak_pending_bytes, pool.budget);
    EXPECT_EQ(pool.pending_bytes, 0u);
  }
}

TEST(ExportPool, BudgetAndJobLimitHoldWhatIsOut) {
  ExportPool pool;
  pool.budget = 100;
  pool.max_jobs = 4;
  start_export_pool(pool, 2);
  Gate gate;
  const auto gated = [&gate](uint64_t holds) {
    return [&gate, holds] {
      gate.wait();
      return holds;
    };
  };
  EXPECT_TRUE(export_pool_has_room(pool, 1000)) << "nothing out: even a big job goes";
  for (int k = 0; k < 3; ++k) {
    ASSERT_TRUE(export_pool_has_room(pool, 30));
    hand_over(pool, 30, gated(30));
  }
  EXPECT_FALSE(export_pool_has_room(pool, 30)) << "120 would pass the budget of 100";
  EXPECT_TRUE(export_pool_has_room(pool, 10));
  hand_over(pool, 10, gated(10));
  EXPECT_FALSE(export_pool_has_room(pool, 0)) << "four jobs out is the limit";
  gate.release();
  ASSERT_TRUE(take_back_oldest(pool));
  EXPECT_EQ(pool.pending_bytes, 70u);
  EXPECT_TRUE(export_pool_has_room(pool, 30));
  while (take_back_oldest(pool)) {
  }
  EXPECT_EQ(pool.peak_pending_bytes, 100u);

  // Bigger than the whole budget: only once nothing else is out.
  hand_over(pool, 20, [] { return uint64_t{20}; });
  EXPECT_FALSE(export_pool_has_room(pool, 500));
  ASSERT_TRUE(take_back_oldest(pool));
  EXPECT_TRUE(export_pool_has_room(pool, 500));
}

TEST(ExportPool, WhatTheWorkHoldsReplacesTheEstimate) {
  ExportPool pool;
  pool.budget = 100;
  start_export_pool(pool, 1);
  hand_over(pool, 10, [] { return uint64_t{90}; });
  // Taking back the job after it ends shows its bytes were counted meanwhile.
  {
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.work_done.wait(lock, [&] { return pool.finished.front(); });
    EXPECT_EQ(pool.pending_bytes, 90u);
  }
  EXPECT_FALSE(export_pool_has_room(pool, 20));
  ASSERT_TRUE(take_back_oldest(pool));
  EXPECT_EQ(pool.pending_bytes, 0u);
}

TEST(ExportPool, HelperCountFollowsTheCoresWithinItsBounds) {
  const size_t n = export_helper_count();
  EXPECT_GE(n, 2u);
  EXPECT_LE(n, kExportMaxHelpers);
}

// Each face's stream is packed once and is the face's own file, whichever thread asks first.
TEST(FontFileStream, EachFaceIsItsOwnFileDeflatedOnce) {
  for (FontFamily family : {FontFamily::Mono, FontFamily::Sans}) {
    std::vector<const PackedStream*> seen(4, nullptr);
    std::vector<std::thread> askers;
    for (size_t k = 0; k < seen.size(); ++k) {
      askers.emplace_back([&seen, k, family] { seen[k] = &font_file_stream(family); });
    }
    for (std::thread& t : askers) t.join();
    for (const PackedStream* s : seen) EXPECT_EQ(s, seen[0]);
    EXPECT_TRUE(font_file_stream_ready(family));
    const std::span<const uint8_t> file = font_for_family(family);
    const PackedStream& packed = *seen[0];
    EXPECT_EQ(packed.dict, "/Length1 " + std::to_string(file.size()));
    ASSERT_TRUE(packed.deflated);
    EXPECT_EQ(packed.data, deflate_bytes(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
                                         kDeflateLevel));
  }
  EXPECT_NE(font_file_stream(FontFamily::Sans).data, font_file_stream(FontFamily::Mono).data);
}

}  // namespace
}  // namespace tavrin
