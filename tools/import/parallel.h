// Splitting a loop over many elements into slices run side by side, for the
// import's passes over millions of vertices or faces whose elements do not
// depend on each other.
#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

// Elements below which a loop runs on the calling thread alone: starting
// threads costs more than it saves.
constexpr size_t kSliceMinimum = 65536;

// Calls body(begin, end) for slices that cover [0, n), on up to eight
// threads; returns when every slice is done.
template <class Body>
void forEachSlice(size_t n, Body body) {
    const size_t threads = std::min<size_t>(std::max(1u, std::min(8u, std::thread::hardware_concurrency())),
                                            std::max<size_t>(1, n / kSliceMinimum));
    if (threads <= 1) {
        body(size_t(0), n);
        return;
    }
    const size_t step = (n + threads - 1) / threads;
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t)
        workers.emplace_back(body, std::min(n, t * step), std::min(n, (t + 1) * step));
    body(size_t(0), std::min(n, step));
    for (std::thread& w : workers) w.join();
}
