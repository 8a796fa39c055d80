/*
 * Runs a bounded pool in which worker threads make frames in any order while the calling thread
 * takes them strictly by number. One mutex guards the shared state: next_ counts frames begun,
 * taken_ counts frames handed over, and made_ holds the finished ones in between. Workers sleep on
 * room_ while the window is full, and the taker sleeps on ready_ until its frame is there. An
 * error sets stopped_, after which no frame is begun.
 */
#include "animate/frame_pool.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A frame made, or why it could not be.
struct Made {
  AnimationFrame frame;
  std::exception_ptr error;
};

class FramePool {
 public:
  // `make` is kept by reference and must outlive the pool. A window of 0 is raised to 1, since
  // frame 0 could otherwise never begin.
  FramePool(size_t count, size_t window, const std::function<AnimationFrame(size_t)>& make)
      : count_(count), window_(std::max<size_t>(window, 1)), make_(make) {}

  // Makes frames until there are none left to begin or the work is stopped.
  void Work() {
    for (;;) {
      size_t frame = 0;
      {
        std::unique_lock lock(mutex_);
        // With window 4 and 3 frames taken, frame 6 may begin and frame 7 waits.
        room_.wait(lock, [&] { return stopped_ || next_ >= count_ || next_ < taken_ + window_; });
        if (stopped_ || next_ >= count_) return;
        frame = next_++;
      }
      Made made;
      // Made with the mutex released, or the frames would be made one at a time. An exception must
      // not leave the thread, so it is carried in `made`.
      try {
        made.frame = make_(frame);
      } catch (...) {
        made.error = std::current_exception();
      }
      std::lock_guard lock(mutex_);
      if (made.error) stopped_ = true;
      // A failed frame is stored under its number too, so the good frames before it are still
      // handed over first.
      made_.emplace(frame, std::move(made));
      ready_.notify_all();
      room_.notify_all();
    }
  }

  // The next frame in order, once it is made; throws what making it threw.
  AnimationFrame Take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return made_.contains(taken_) || (stopped_ && NoneOnItsWay()); });
    auto found = made_.find(taken_);
    if (found == made_.end()) std::rethrow_exception(FirstError());
    Made made = std::move(found->second);
    made_.erase(found);
    if (made.error) std::rethrow_exception(made.error);
    ++taken_;
    room_.notify_all();
    return std::move(made.frame);
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    room_.notify_all();
  }

 private:
  // Whether no frame begun is still being made: then the one wanted next may never come.
  bool NoneOnItsWay() const {
    for (size_t frame = taken_; frame < next_; ++frame) {
      if (!made_.contains(frame)) return false;
    }
    return true;
  }

  std::exception_ptr FirstError() const {
    for (const auto& [frame, made] : made_) {
      if (made.error) return made.error;
    }
    return std::make_exception_ptr(std::logic_error("a frame stopped without its error"));
  }

  const size_t count_;
  const size_t window_;
  const std::function<AnimationFrame(size_t)>& make_;
  std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable ready_;
  std::map<size_t, Made> made_;
  size_t next_ = 0;
  size_t taken_ = 0;
  bool stopped_ = false;
};

}  // namespace

void MakeFramesInOrder(size_t count, size_t threads, size_t window,
                       const std::function<AnimationFrame(size_t frame)>& make,
                       const std::function<void(size_t frame, AnimationFrame&& made)>& take) {
  FramePool pool(count, window, make);
  std::vector<std::jthread> workers;
  threads = std::clamp<size_t>(threads, 1, std::max<size_t>(count, 1));
  std::exception_ptr error;
  try {
    for (size_t i = 0; i < threads; ++i) workers.emplace_back([&pool] { pool.Work(); });
    for (size_t frame = 0; frame < count; ++frame) take(frame, pool.Take());
  } catch (...) {
    error = std::current_exception();
  }
  // Stop must come before the join: a worker waiting for room would otherwise sleep for ever, and
  // clearing the jthreads waits for them.
  pool.Stop();
  workers.clear();
  if (error) std::rethrow_exception(error);
}
