// Checks the tools' work side by side: a reduce over slices gives what one
// pass over the whole loop gives, merged in order; the bounded queue hands
// every item over in order, waits while full or empty, drains once closed
// and lets both sides go once stopped.
#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
