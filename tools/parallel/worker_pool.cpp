// The threads that run the slices of the tools' loops, kept from one loop
// to the next: starting fifteen threads costs about half a millisecond, and
// an import runs some fifty loops one after another.
#include "parallel.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// One call's slices handed to workers, and how many of them are still running.
struct Batch {
    std::mutex lock;
    std::condition_variable done;
    size_t running = 0;
};

// A worker thread and the slice it is given: job(index) of batch.
struct Worker {
    std::mutex lock;
    std::condition_variable given;
    const std::function<void(size_t)>* job = nullptr;
    size_t index = 0;
    Batch* batch = nullptr;
};

// The workers waiting for a slice, and how many were started. A loop run
// inside a slice (two jobs side by side, each a loop) takes workers of its
// own, so there may be more workers than threads of one loop.
struct Pool {
    std::mutex lock;
    std::vector<Worker*> idle;
    size_t started = 0;
};
constexpr size_t kMostWorkers = 4 * kMostThreads;

// Module state: the pool, made at the first loop that needs it and never
// destroyed (its threads end with the process, idle). A child forked while
// it exists has none of its threads, and starts with an empty pool of its
// own (the parent's, perhaps locked at the fork, is left as it is).
Pool* pool = nullptr;
std::once_flag poolMade;

void makePool() {
    pool = new Pool;
    pthread_atfork(nullptr, nullptr, [] { pool = new Pool; });
}

void workFor(Worker* worker) {
    for (;;) {
        std::unique_lock<std::mutex> held(worker->lock);
        worker->given.wait(held, [worker] { return worker->job != nullptr; });
        const std::function<void(size_t)>* job = worker->job;
        const size_t index = worker->index;
        Batch* batch = worker->batch;
        worker->job = nullptr;
        held.unlock();
        (*job)(index);
        {
            std::lock_guard<std::mutex> back(pool->lock);
            pool->idle.push_back(worker);
        }
        // The batch lives on the caller's stack: untouched once it is told.
        std::lock_guard<std::mutex> told(batch->lock);
        if (--batch->running == 0) batch->done.notify_one();
    }
}

// An idle worker, or a new one; nullptr when there are kMostWorkers busy
// or no thread can be started (the user's memory or process limit).
Worker* takeWorker() {
    std::lock_guard<std::mutex> held(pool->lock);
    if (!pool->idle.empty()) {
        Worker* worker = pool->idle.back();
        pool->idle.pop_back();
        return worker;
    }
    if (pool->started >= kMostWorkers) return nullptr;
    Worker* worker = new Worker;
    try {
        std::thread(workFor, worker).detach();
    } catch (const std::system_error&) {
        delete worker;
        return nullptr;
    }
    ++pool->started;
    return worker;
}

}  // namespace

size_t processorsToUse() {
    static const size_t processors = [] {
        size_t most = kMostThreads;
        struct rlimit limit {};
        if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
            most = kMostThreadsUnderLimit;
#if defined(M_ARENA_MAX)
            mallopt(M_ARENA_MAX, 1);
#endif
        }
        return std::max<size_t>(1, std::min<size_t>(most, std::thread::hardware_concurrency()));
    }();
    return processors;
}

void runOnWorkers(size_t count, const std::function<void(size_t)>& job) {
    std::call_once(poolMade, makePool);
    Batch batch;
    std::vector<size_t> here;
    for (size_t i = 1; i < count; ++i) {
        Worker* worker = takeWorker();
        if (worker == nullptr) {
            here.push_back(i);
            continue;
        }
        {
            std::lock_guard<std::mutex> held(batch.lock);
            ++batch.running;
        }
        {
            std::lock_guard<std::mutex> held(worker->lock);
            worker->job = &job, worker->index = i, worker->batch = &batch;
        }
        worker->given.notify_one();
    }
    const auto waitForWorkers = [&batch] {
        std::unique_lock<std::mutex> held(batch.lock);
        batch.done.wait(held, [&batch] { return batch.running == 0; });
    };
    try {
        job(0);
        for (size_t i : here) job(i);
    } catch (...) {
        waitForWorkers();
        throw;
    }
    waitForWorkers();
}
