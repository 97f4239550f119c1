// The engines' audio-thread operations, and the model changes the core makes between frames,
// allocate nothing: counted by replacing the global allocation functions in this test program.
#include "cabinet/BlockConvolver.h"
#include "cabinet/Cabinet.h"
#include "cabinet/DirectConvolver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

namespace {
// Incremented by every call of the replaced operator new below; the tests compare readings taken
// before and after a stretch of work, so only the difference matters.
std::atomic<long> allocations{0};
}  // namespace

// Replacing the global operator new makes every new-expression in this program pass through the
// counter, including those inside standard containers and smart pointers; a zero-size request asks
// malloc for one byte, so a null from malloc(0) is never taken as failure.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Both delete forms are replaced so that memory from the malloc above always goes back through
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Proves the counter moves at all; without it, the zero-difference checks below would pass even if
// allocations went uncounted.
TEST(CabinetRealtimeSafety, CounterSeesAnAllocation) {
    const long before = allocations.load();
    auto value = std::make_unique<double>(1.0);
    EXPECT_GT(allocations.load(), before);
    EXPECT_EQ(*value, 1.0);
}

// The engines are built before the snapshot, so their construction is outside the count; only
// process, selectImpulses and reset are measured. Changes happen at i = 0, 1500, …, 9000: models 0
// to 6 on the left and 40 down to 34 on the right.
TEST(CabinetRealtimeSafety, ProcessingAndModelChangesAllocateNothing) {
    DirectConvolver direct(5, 5, 44100, 2176, 128, 0);
    BlockConvolver block(5, 5, 44100, 2176, 2048, 64, 0);
    BlockConvolver tail(5, 5, 44100, 2176, 2048, 64, 128);
    const long before = allocations.load();
    double sum = 0.0;
    for (int i = 0; i < 10000; ++i) {
        // A ramp from -0.5 to about 0.49 repeating every 97 frames, with the right side its
        // negation.
        const double x = (i % 97) / 97.0 - 0.5;
        direct.process(x, -x);
        block.process(x, -x);
        tail.process(x, -x);
        sum += direct.leftOutput() + block.rightOutput() + tail.leftOutput();
        if (i % 1500 == 0) {
            const int model = i / 1500;
            direct.selectImpulses(model, 40 - model, 48000);
            block.selectImpulses(model, 40 - model, 48000);
            tail.reset(model, 40 - model, 96000);
        }
    }
    EXPECT_EQ(allocations.load(), before);
    // A non-zero sum shows the engines produced output, so silence can't pass the allocation
    // check.
    EXPECT_NE(sum, 0.0);
}

// The cabinet at a resampled rate above 96 kHz: every mode and model changes on both sides.
TEST(CabinetRealtimeSafety, TheCabinetAtAResampledRateAllocatesNothing) {
    Cabinet cabinet(5, 5, 44100);
    // Any allocation reset makes for the new rate falls before the snapshot and is not counted.
    ASSERT_TRUE(cabinet.reset(5, 5, 192000));
    const long before = allocations.load();
    double sum = 0.0;
    for (int i = 0; i < 30000; ++i) {
        double left = (i % 89) / 89.0 - 0.5, right = -left;
        // i / 10000 gives mode 0, then 1, then 2, each for 10000 frames.
        cabinet.process(i / 10000, left, right);
        sum += left + right;
        // Twelve changes, at i = 0, 2500, …, 27500: models (0, 40), (1, 39) through (11, 29).
        if (i % 2500 == 0) cabinet.selectImpulses(i / 2500, 40 - i / 2500);
    }
    EXPECT_EQ(allocations.load(), before);
    EXPECT_NE(sum, 0.0);
}

}  // namespace
