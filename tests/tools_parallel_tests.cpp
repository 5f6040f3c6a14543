// Checks the tools' work side by side: a reduce over slices gives what one
// pass over the whole loop gives, merged in order; the bounded queue hands
// every item over in order, waits while full or empty, drains once closed
// and lets both sides go once stopped.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "parallel.h"

namespace {

// A merge that is not commutative: the slices' ranges joined end to end, so
// a slice merged out of order, missed or counted twice shows.
struct Range {
    size_t begin, end;
    bool joined;
};

TEST(ReduceSlices, CoversTheLoopInSliceOrder) {
    struct Case {
        const char* what;
        size_t n;
    };
    const Case cases[] = {
        {"no elements", 0},
        {"fewer than one slice's worth: the calling thread alone", kSliceMinimum - 1},
        {"enough for several slices", 5 * kSliceMinimum + 17},
        {"enough for every thread", 40 * kSliceMinimum + 3},
    };
    for (const Case& c : cases) {
        const Range all = reduceSlices(
            c.n, [](size_t begin, size_t end) { return Range{begin, end, true}; },
            [](Range a, Range b) { return Range{a.begin, b.end, a.joined && b.joined && a.end == b.begin}; });
        EXPECT_TRUE(all.joined) << c.what;
        EXPECT_EQ(all.begin, 0u) << c.what;
        EXPECT_EQ(all.end, c.n) << c.what;
    }
}

// The producer is never more than the capacity ahead of the consumer: it
// counts what it has pushed, and each time the consumer has taken one more
// the count is at most what was taken plus the capacity.
TEST(BoundedQueue, HandsEveryItemOverInOrderThenEnds) {
    constexpr size_t kCapacity = 2;
    BoundedQueue<std::string> queue(kCapacity);
    std::atomic<size_t> pushed{0};
    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i) {
            EXPECT_TRUE(pushItem(queue, std::to_string(i)));
            ++pushed;
        }
        closeQueue(queue);
    });
    std::vector<std::string> taken;
    while (std::optional<std::string> item = popItem(queue)) {
        taken.push_back(std::move(*item));
        EXPECT_LE(pushed.load(), taken.size() + kCapacity) << "after item " << taken.back();
    }
    producer.join();
    ASSERT_EQ(taken.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(taken[i], std::to_string(i));
    EXPECT_FALSE(popItem(queue).has_value()) << "a closed, drained queue stays empty";
}

// A failure on either side ends the other's wait: the producer on a full
// queue, the consumer on an empty one (or, when the stop comes first, their
// push or pop gives up at once).
TEST(BoundedQueue, StoppingReleasesTheOtherSide) {
    BoundedQueue<int> full(1);
    ASSERT_TRUE(pushItem(full, 1));
    std::atomic<bool> started{false};
    std::thread producer([&] {
        started = true;
        EXPECT_FALSE(pushItem(full, 2));
    });
    while (!started) std::this_thread::yield();
    stopQueue(full);
    producer.join();
    EXPECT_FALSE(popItem(full).has_value()) << "a stopped queue hands nothing out, not even what it holds";

    BoundedQueue<int> empty(1);
    started = false;
    std::thread consumer([&] {
        started = true;
        EXPECT_FALSE(popItem(empty).has_value());
    });
    while (!started) std::this_thread::yield();
    stopQueue(empty);
    consumer.join();
    EXPECT_FALSE(pushItem(empty, 3)) << "a stopped queue takes nothing in";
}

// Chunks handed out in turn still cover the loop once, whatever the sizes.
TEST(ForEachChunk, CoversEveryElementOnce) {
    const size_t sizes[] = {0, 1, 1000, 100003};
    const size_t chunks[] = {1, 7, 4096, 1 << 20};
    for (size_t n : sizes)
        for (size_t chunk : chunks) {
            SCOPED_TRACE(std::to_string(n) + " elements in chunks of " + std::to_string(chunk));
            std::vector<std::atomic<int>> seen(n);
            forEachChunk(n, chunk, 64, [&](size_t begin, size_t end) {
                EXPECT_LE(end - begin, chunk);
                for (size_t i = begin; i < end; ++i) ++seen[i];
            });
            size_t wrong = 0;
            for (const std::atomic<int>& s : seen) wrong += s.load() != 1;
            EXPECT_EQ(wrong, 0u);
        }
}

// Both pieces of work run, side by side where a processor is to spare,
// and what either throws reaches the caller only once both are done.
TEST(RunBoth, RunsBothAndThrowsWhatEitherThrewOnceBothAreDone) {
    struct Case {
        const char* what;
        bool firstThrows, secondThrows;
        const char* thrown;  // nullptr: nothing
    };
    const Case cases[] = {
        {"neither throws", false, false, nullptr},
        {"the first throws", true, false, "first"},
        {"the second throws", false, true, "second"},
        {"both throw: the first's", true, true, "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> done{0};
        std::string thrown;
        try {
            runBoth(
                [&] {
                    ++done;
                    if (c.firstThrows) throw std::runtime_error("first");
                },
                [&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    ++done;
                    if (c.secondThrows) throw std::runtime_error("second");
                });
        } catch (const std::runtime_error& e) {
            thrown = e.what();
            EXPECT_EQ(done.load(), 2) << "thrown before the other piece was done";
        }
        EXPECT_EQ(done.load(), 2);
        EXPECT_EQ(thrown, c.thrown != nullptr ? c.thrown : "");
    }
}

// Under an address-space limit that leaves no room for a thread's stack
// (the user's ulimit -v), the loop still covers every element once, on
// the calling thread, instead of ending the process. The limited part runs
// in a fresh run of this test program (no thread stacks kept from earlier
// tests for a new thread to reuse), whose limit ends with it.
constexpr const char* kTightRun = "VELUNDA_TEST_TIGHT_RUN";

TEST(RunSlices, WithNoThreadToSpareTheCallingThreadDoesEverySlice) {
    if (std::getenv(kTightRun) != nullptr) {
        constexpr size_t kSlices = 6, kEach = 1000;
        std::vector<unsigned char> seen(kSlices * kEach, 0);
        unsigned long long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        const bool read = statm != nullptr && std::fscanf(statm, "%llu", &pages) == 1;
        if (statm != nullptr) std::fclose(statm);
        // One megabyte above what is mapped: far below a thread's stack.
        const rlim_t limit = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + (1 << 20));
        const struct rlimit tight = {limit, RLIM_INFINITY};
        if (!read || setrlimit(RLIMIT_AS, &tight) != 0) _exit(3);
        const pid_t self = getpid();
        bool onThisThread = true;
        runSlices(seen.size(), kSlices, [&](size_t, size_t begin, size_t end) {
            if (gettid() != self) onThisThread = false;
            for (size_t i = begin; i < end; ++i) ++seen[i];
        });
        for (unsigned char s : seen)
            if (s != 1) _exit(1);
        _exit(onThisThread ? 0 : 2);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv(kTightRun, "1", 1);
        execl("/proc/self/exe", "tools_parallel_tests", "--gtest_filter=RunSlices.WithNoThreadToSpare*", nullptr);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the loop ended the process (signal " << WTERMSIG(status) << ")";
    EXPECT_NE(WEXITSTATUS(status), 1) << "an element was missed or done twice";
    EXPECT_NE(WEXITSTATUS(status), 3) << "the limit could not be set";
    EXPECT_NE(WEXITSTATUS(status), 4) << "the test program could not be run again";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a thread started after all, so the limit did not bite";
}

// The workers that run a loop's slices are kept from loop to loop; a child
// forked after they were started has none of them, and its own loops still
// cover every element once (on workers of its own), rather than waiting for
// ever on the parent's.
TEST(RunSlices, KeptWorkersAndAForkedChild) {
    constexpr size_t kSlices = 8, kEach = 1000;
    std::vector<int> seen(kSlices * kEach, 0);
    auto countAll = [&seen] {
        runSlices(seen.size(), kSlices, [&](size_t, size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) ++seen[i];
        });
    };
    for (int round = 0; round < 3; ++round) countAll();
    for (int s : seen) ASSERT_EQ(s, 3);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);  // a child that waits for the parent's workers ends here instead
        countAll();
        for (int s : seen)
            if (s != 4) _exit(1);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "an element was missed or done twice";
}

}  // namespace
