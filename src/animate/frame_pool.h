#pragma once

#include <cstddef>
#include <functional>

#include "animate/animation_writer.h"

// Makes frames 0 to count - 1 with `make` on `threads` threads at once (each frame made on one
// thread, by one call), and hands each to `take` on the calling thread in the order of their
// numbers, as soon as it and all before it are made. At most `window` frames are made ahead of
// the one taken next, so that the memory held stays bounded however many frames there are. An
// exception from `make` or `take` stops the work: no frame is begun after it, the threads are
// joined, and the first exception in frame order is thrown on.
void MakeFramesInOrder(size_t count, size_t threads, size_t window,
                       const std::function<AnimationFrame(size_t frame)>& make,
                       const std::function<void(size_t frame, AnimationFrame&& made)>& take);
