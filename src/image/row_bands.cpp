/*
 * Splits a picture's rows into contiguous bands and runs the callback on them, the calling thread
 * taking band 0 and helper threads the rest. The first exception is kept under a mutex until the
 * helpers are joined, then rethrown.
 */
#include "image/row_bands.h"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

unsigned WorkerThreads() {
#ifdef __EMSCRIPTEN__
  // The page's module is built without threads.
  return 1;
#else
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    return static_cast<unsigned>(std::max(CPU_COUNT(&allowed), 1));
  }
  return std::max(std::thread::hardware_concurrency(), 1u);
#endif
}

void ForEachRowBand(uint32_t rows, const std::function<void(uint32_t first, uint32_t end)>& work,
                    unsigned threads, uint32_t minimumRows) {
  if (rows == 0) return;
  if (threads == 0) threads = WorkerThreads();
  // Rounding down keeps bands long enough: 100 rows at a minimum of 16 give 6 bands, or 4 with 4
  // threads.
  const uint32_t bands =
      std::clamp<uint32_t>(rows / std::max<uint32_t>(minimumRows, 1), 1, std::max(threads, 1u));
  if (bands == 1) {
    work(0, rows);
    return;
  }
  std::exception_ptr failure;
  std::mutex failureLock;
  auto band = [&](uint32_t index) {
    // A band's end is the next one's first: 10 rows in 3 bands split at 3 and 6.
    const uint32_t first = static_cast<uint32_t>(uint64_t{rows} * index / bands);
    const uint32_t end = static_cast<uint32_t>(uint64_t{rows} * (index + 1) / bands);
    // An exception leaving a thread's function would end the process.
    try {
      work(first, end);
    } catch (...) {
      std::lock_guard<std::mutex> hold(failureLock);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(bands - 1);
  try {
    for (uint32_t index = 1; index < bands; ++index) helpers.emplace_back(band, index);
  } catch (...) {
    // No thread to be had: the bands not started are done here, in turn.
    for (uint32_t index = static_cast<uint32_t>(helpers.size()) + 1; index < bands; ++index) {
      band(index);
    }
  }
  band(0);
  // Joined before the rethrow, as helpers use this function's locals by reference.
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}
