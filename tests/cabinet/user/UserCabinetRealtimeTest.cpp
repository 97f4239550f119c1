// The audio thread's part of user cabinets allocates and frees nothing, also while engines are handed
// over, crossfaded, switched and removed: counted by replacing the global allocation functions.
#include "cabinet/user/UserCabinetStage.h"

#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// allocations and releases are compared separately, so a free on the audio thread is caught even
// when nothing is allocated.
std::atomic<long> allocations{0};
std::atomic<long> releases{0};

// Deleting null frees nothing and is not counted.
void release(void* p) noexcept {
    if (p) releases.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }

namespace {

// One scope allocates and destroys a value, so both counters must move.
TEST(UserCabinetRealtime, CounterSeesAnAllocationAndARelease) {
    const long before = allocations.load(), freedBefore = releases.load();
    { auto value = std::make_unique<double>(1.0); }
    EXPECT_GT(allocations.load(), before);
    EXPECT_GT(releases.load(), freedBefore);
}

TEST(UserCabinetRealtime, HandOversSwitchesAndRemovalsAllocateAndFreeNothingOnTheAudioThread) {
    const std::vector<double> h = signals::noise(20000, 3, 0.2);
    const std::vector<double> x = signals::noise(48000, 4, 0.5);
    UserCabinetStage stage;
    stage.reset(48000);
    std::array<bool, 2> wantsUser{true, true};
    std::size_t at = 0;
    // Each step: what the user-interface thread does (outside the count), then audio-thread blocks.
    const auto audio = [&](int blocks, int blockSize) {
        const long before = allocations.load(), freedBefore = releases.load();
        for (int b = 0; b < blocks; ++b) {
            // 127 is the built-in side's latency, passed in as the core would.
            stage.beginBlock(wantsUser, 127);
            for (int i = 0; i < blockSize; ++i, at = (at + 1) % x.size()) {
                double left = x[at], right = x[at];
                if (stage.active()) stage.process(left, right, 0.5 * x[at], 0.5 * x[at]);
            }
        }
        EXPECT_EQ(allocations.load() - before, 0);
        EXPECT_EQ(releases.load() - freedBefore, 0);
    };
    for (const int blockSize : {1, 64, 511, 4096}) {
        SCOPED_TRACE("block " + std::to_string(blockSize));
        stage.deliver(0, std::make_unique<PartitionedConvolver>(h.data(), 20000));
        stage.deliver(1, std::make_unique<PartitionedConvolver>(h.data(), 9000));
        // Enough blocks for at least 400 frames: 403 blocks of 1 frame, 9 of 64, 3 of 511 or 4096.
        audio(400 / blockSize + 3, blockSize);
        stage.deliver(0, std::make_unique<PartitionedConvolver>(h.data(), 5000));  // a crossfade in flight
        audio(2, blockSize);
        wantsUser = {false, true};
        audio(400 / blockSize + 3, blockSize);
        wantsUser = {true, true};
        // Handing over null removes the right side's engine while the right side still asks for
        // its user engine.
        stage.deliver(1, nullptr);
        audio(400 / blockSize + 3, blockSize);
        // Any retired engines are freed here, outside the counted blocks, so the audio thread
        // never has to free them.
        stage.freeRetired();
    }
}

}  // namespace
