// The tools' work side by side, on plain threads: a loop over many
// elements that do not depend on each other split into slices run at once
// (forEachSlice) or handed out in chunks (forEachChunk), the same loop
// with a result per slice merged in slice order (reduceSlices), one piece
// of work beside the caller's (startBeside), two pieces of work side by
// side (runBoth), and a bounded queue that hands items from one thread to
// another (BoundedQueue). The caller owns the data the slices touch; a
// queue holds the items pushed into it until they are popped.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// Elements below which a loop runs on the calling thread alone: starting
// threads costs more than it saves. A loop whose elements each cost much
// more than a few arithmetic steps (a texel painted from noise) names a
// smaller minimum of its own.
constexpr size_t kSliceMinimum = 65536;

// Most threads a loop or a pipeline runs on.
constexpr unsigned kMostThreads = 16;

// Most threads a loop runs on under the user's own address-space limit
// (ulimit -v), where each thread's stack is address space the work itself
// may need.
constexpr unsigned kMostThreadsUnderLimit = 4;

// The processors the tools' loops use: those there are, at most
// kMostThreads, or kMostThreadsUnderLimit under the user's own
// address-space limit (where the threads also share one heap, since a heap
// of a thread's own reserves 64 MB of address space). Found once.
size_t processorsToUse();

// The threads worth running for `jobs` pieces of work: at least one, at
// most processorsToUse().
inline size_t threadsFor(size_t jobs) { return std::min(processorsToUse(), std::max<size_t>(1, jobs)); }

// How many slices a loop over n elements is cut into: one for a short
// loop, else one per thread, each slice at least `minimum` elements.
inline size_t sliceCount(size_t n, size_t minimum = kSliceMinimum) {
    return threadsFor(n / std::max<size_t>(1, minimum));
}

// Runs job(0) on the calling thread and job(1) ... job(count - 1) each on a
// worker thread kept from loop to loop (worker_pool.cpp), or on the calling
// thread where no worker can be had (the user's memory or process limit);
// returns when every one is done, and only then passes on what job(0)
// threw. A job that throws on a worker ends the process, as on a thread.
void runOnWorkers(size_t count, const std::function<void(size_t)>& job);

// Calls body(slice, begin, end) for `slices` slices of about the same size
// that cover [0, n), slice counting from 0, the first on the calling thread
// and the others on workers (runOnWorkers); returns when every one is done.
template <class Body>
void runSlices(size_t n, size_t slices, Body body) {
    if (slices <= 1) {
        body(size_t(0), size_t(0), n);
        return;
    }
    const size_t step = (n + slices - 1) / slices;
    runOnWorkers(slices, [&](size_t s) { body(s, std::min(n, s * step), std::min(n, (s + 1) * step)); });
}

// Runs work on a thread of its own, or, where there is no processor to
// spare (the page's build, which has no threads) or no thread can be
// started (the user's memory or process limit), on the thread that asks
// the future for its result, then: a future of its result either way.
template <class Work>
auto startBeside(Work work) -> std::future<decltype(work())> {
    if (threadsFor(2) < 2) return std::async(std::launch::deferred, std::move(work));
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, std::move(work));
    }
}

// Calls first() and second() side by side: second on a thread of its own
// where a processor is to spare and a thread can be started, else after
// first on the calling thread (as in the page's build, which has no
// threads). Returns when both are done, throwing what one of them threw
// (first's, when both did).
template <class First, class Second>
void runBoth(First first, Second second) {
    std::exception_ptr failed[2];
    runSlices(2, threadsFor(2), [&](size_t, size_t from, size_t to) {
        for (size_t job = from; job < to; ++job) {
            try {
                if (job == 0) first();
                else second();
            } catch (...) {
                failed[job] = std::current_exception();
            }
        }
    });
    for (const std::exception_ptr& f : failed)
        if (f) std::rethrow_exception(f);
}

// Calls body(begin, end) for slices of at least `minimum` elements that
// cover [0, n), on up to kMostThreads threads; returns when every slice is
// done.
template <class Body>
void forEachSlice(size_t n, Body body, size_t minimum = kSliceMinimum) {
    runSlices(n, sliceCount(n, minimum), [&body](size_t, size_t begin, size_t end) { body(begin, end); });
}

// Calls body(begin, end) for chunks of `chunk` elements that cover [0, n),
// on up to kMostThreads threads (one for each `least` elements), each
// thread taking the next chunk when it has done its last: for a loop whose
// elements do not depend on each other, run beside other work, where a
// thread that the machine holds back then delays the loop by a chunk, not
// by a whole slice.
template <class Body>
void forEachChunk(size_t n, size_t chunk, size_t least, Body body) {
    chunk = std::max<size_t>(1, chunk);
    std::atomic<size_t> next{0};
    const size_t threads = sliceCount(n, least);
    runSlices(threads, threads, [&](size_t, size_t, size_t) {
        for (size_t begin = next.fetch_add(chunk, std::memory_order_relaxed); begin < n;
             begin = next.fetch_add(chunk, std::memory_order_relaxed))
            body(begin, std::min(n, begin + chunk));
    });
}

// The result of slice(begin, end) over slices that cover [0, n), worked
// out side by side and merged in slice order, merge(sofar, next) taking
// each next slice's result: what one slice over the whole loop gives
// whenever merge is associative (a minimum, a maximum, a sum of integers;
// a sum of doubles up to rounding, but the same on every run).
template <class Slice, class Merge>
auto reduceSlices(size_t n, Slice slice, Merge merge) {
    using Result = decltype(slice(size_t(0), size_t(0)));
    const size_t slices = sliceCount(n);
    std::vector<std::optional<Result>> partial(slices);
    runSlices(n, slices, [&](size_t s, size_t begin, size_t end) { partial[s].emplace(slice(begin, end)); });
    Result result = std::move(*partial[0]);
    for (size_t s = 1; s < slices; ++s) result = merge(std::move(result), std::move(*partial[s]));
    return result;
}

// A queue of at most `capacity` items from one thread to another: pushItem
// waits while it is full, popItem while it is empty. The side that puts
// items in closes it when it has no more; either side stops it when it
// fails, and then the other side's next push or pop gives up at once. The
// room for the items is made when the queue is, so pushing and popping
// never allocate.
template <class T>
struct BoundedQueue {
    explicit BoundedQueue(size_t capacity) : slots(std::max<size_t>(1, capacity)) {}
    std::vector<std::optional<T>> slots;  // a ring: `count` items from `first` on
    size_t first = 0;
    size_t count = 0;
    bool closed = false;   // no more items will be pushed
    bool stopped = false;  // a side failed: nothing more goes in or out
    std::mutex lock;
    std::condition_variable changed;
};

// Puts item at the end once there is room; false (the item dropped) when
// the queue has been stopped.
template <class T>
bool pushItem(BoundedQueue<T>& queue, T item) {
    std::unique_lock<std::mutex> held(queue.lock);
    queue.changed.wait(held, [&] { return queue.stopped || queue.count < queue.slots.size(); });
    if (queue.stopped) return false;
    queue.slots[(queue.first + queue.count) % queue.slots.size()].emplace(std::move(item));
    ++queue.count;
    queue.changed.notify_all();
    return true;
}

// Takes the first item once there is one; nothing once the queue is closed
// and empty, or has been stopped.
template <class T>
std::optional<T> popItem(BoundedQueue<T>& queue) {
    std::unique_lock<std::mutex> held(queue.lock);
    queue.changed.wait(held, [&] { return queue.stopped || queue.count > 0 || queue.closed; });
    if (queue.stopped || queue.count == 0) return std::nullopt;
    std::optional<T> item = std::move(queue.slots[queue.first]);
    queue.slots[queue.first].reset();
    queue.first = (queue.first + 1) % queue.slots.size();
    --queue.count;
    queue.changed.notify_all();
    return item;
}

// No more items: popItem gives what is left, then nothing.
template <class T>
void closeQueue(BoundedQueue<T>& queue) {
    std::lock_guard<std::mutex> held(queue.lock);
    queue.closed = true;
    queue.changed.notify_all();
}

// A side failed: both sides give up at their next push or pop (or the one
// they are waiting in), and what the queue still holds is dropped.
template <class T>
void stopQueue(BoundedQueue<T>& queue) {
    std::lock_guard<std::mutex> held(queue.lock);
    queue.stopped = true;
    queue.changed.notify_all();
}

// Values that the slices of one loop change at the same time: a count
// they all add to, a least value they all lower. These work on plain
// integers with the compiler's atomic builtins (C++17 has no atomic_ref),
// so that the arrays stay plain vectors for the code around the loop.

// Adds n to *counter; the count before.
inline uint32_t addShared(uint32_t* counter, uint32_t n) { return __atomic_fetch_add(counter, n, __ATOMIC_RELAXED); }

// The value as another slice may have set it.
inline uint32_t readShared(const uint32_t* value) { return __atomic_load_n(value, __ATOMIC_RELAXED); }

// Sets *value to v when v is less; the value before.
inline uint32_t lowerShared(uint32_t* value, uint32_t v) {
    uint32_t seen = readShared(value);
    while (v < seen && !__atomic_compare_exchange_n(value, &seen, v, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
    return seen;
}

// Sets *value to v when it still holds expected; whether it did.
inline bool swapShared(uint32_t* value, uint32_t expected, uint32_t v) {
    return __atomic_compare_exchange_n(value, &expected, v, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
}

// Sets *value to v for the slices that read it with readShared.
inline void setShared(uint32_t* value, uint32_t v) { __atomic_store_n(value, v, __ATOMIC_RELAXED); }

// Sets a flag that several slices may set at once.
inline void markShared(char* flag) { __atomic_store_n(flag, char(1), __ATOMIC_RELAXED); }
