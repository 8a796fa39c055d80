/*
 * Checks how ForEachRowBand splits rows into half-open bands and runs a callback for each on
 * several threads. Where several bands can run, the callbacks record what they saw in atomics or
 * under a mutex, and the checks read those records after the call has returned, so they rely on it
 * waiting for its bands. The tests cover the split, bands running at once, an exception in one
 * band and an empty range.
 */
#include "image/row_bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(ForEachRowBand, EveryRowOnceInBandsOfAtLeastTheMinimum) {
  struct Case {
    uint32_t rows;
    unsigned threads;
    uint32_t minimumRows;
    uint32_t mostBands;
  };
  // 33 rows with a minimum of 16 allow 33 / 16 = 2 bands although 8 threads are offered; 5 rows
  // with a minimum of 1 allow 5. A minimum of 0 must work as well.
  const Case cases[] = {
      {1, 8, 16, 1},    {15, 8, 16, 1}, {16, 8, 16, 1},     {33, 8, 16, 2}, {1000, 7, 16, 7},
      {1000, 1, 16, 1}, {5, 15, 1, 5},  {2418, 15, 16, 15}, {100, 3, 0, 3}, {64, 64, 1, 64},
  };
  for (const Case& c : cases) {
    std::vector<std::atomic<int>> visits(c.rows);
    std::mutex lock;
    std::vector<std::pair<uint32_t, uint32_t>> bands;
    ForEachRowBand(
        c.rows,
        [&](uint32_t first, uint32_t end) {
          for (uint32_t y = first; y < end; ++y) ++visits[y];
          std::lock_guard<std::mutex> hold(lock);
          bands.emplace_back(first, end);
        },
        c.threads, c.minimumRows);
    for (uint32_t y = 0; y < c.rows; ++y) EXPECT_EQ(visits[y], 1) << c.rows << " row " << y;
    EXPECT_LE(bands.size(), c.mostBands) << c.rows;
    for (auto [first, end] : bands) {
      EXPECT_LT(first, end) << c.rows;
      // A lone band may be shorter than the minimum: 15 rows with a minimum of 16 still have to be
      // visited.
      if (bands.size() > 1) {
        EXPECT_GE(end - first, c.minimumRows) << c.rows;
      }
    }
  }
}

TEST(ForEachRowBand, BandsRunAtOnceOnThreadsOfTheirOwn) {
  // Four bands that each wait until all four have started: only threads at once get there (the
  // wait gives up after 10 s, so that bands run in turn fail rather than hang).
  std::atomic<int> started = 0;
  std::atomic<bool> allStarted = false;
  std::mutex lock;
  std::set<std::thread::id> threads;
  ForEachRowBand(
      64,
      [&](uint32_t, uint32_t) {
        ++started;
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (started < 4 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        if (started == 4) allStarted = true;
        std::lock_guard<std::mutex> hold(lock);
        threads.insert(std::this_thread::get_id());
      },
      4, 16);
  EXPECT_TRUE(allStarted);
  EXPECT_EQ(threads.size(), 4u);
}

TEST(ForEachRowBand, ABandsExceptionReachesTheCallerAfterEveryBand) {
  std::atomic<uint32_t> rowsDone = 0;
  EXPECT_THROW(ForEachRowBand(
                   400,
                   [&](uint32_t first, uint32_t end) {
                     // The 400 rows are expected as four bands of 100, so the band starting at 100
                     // throws before it counts and the others add up to 300.
                     if (first == 100) throw std::runtime_error("band");
                     rowsDone += end - first;
                   },
                   4, 16),
               std::runtime_error);
  EXPECT_EQ(rowsDone, 300u);
}

TEST(ForEachRowBand, NoRowsNoCall) {
  bool called = false;
  ForEachRowBand(
      0, [&](uint32_t, uint32_t) { called = true; }, 4);
  EXPECT_FALSE(called);
  EXPECT_GE(WorkerThreads(), 1u);
}

}  // namespace
