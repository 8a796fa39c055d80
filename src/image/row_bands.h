#pragma once

#include <cstdint>
#include <functional>

// The threads one picture's work may take: the processors this process may run on (its CPU
// affinity, so that `taskset` and a container's limit are kept), at least 1.
unsigned WorkerThreads();

// Calls `work(first, end)` for bands of rows that together make [0, rows), each once, the bands
// on up to `threads` threads at once (0: WorkerThreads()), and returns when all are done. A band
// is never shorter than `minimumRows` (but for a picture that has fewer). The first exception a
// band throws is thrown here once every band has ended. `work` must give the same result for a
// row whatever band it is in, so that the picture does not depend on the number of threads.
void ForEachRowBand(uint32_t rows, const std::function<void(uint32_t first, uint32_t end)>& work,
                    unsigned threads = 0, uint32_t minimumRows = 16);
