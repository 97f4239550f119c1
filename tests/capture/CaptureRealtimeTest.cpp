// Processing and reset allocate nothing once an engine is built: counted by replacing the global
// allocation functions in this test program.
#include "capture/CaptureEngine.h"
#include "capture/CapturePlayer.h"
#include "capture/ModelReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {
// Counts every call of the replaced operator new, from any thread. Relaxed ordering is enough
// because only the count is compared, not any data it guards.
std::atomic<long> allocations{0};
}  // namespace

// The replacement applies to the whole test program, standard library included. The default array
// form calls this one, so new[] is counted too.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure. Asking for one byte gives a
    // zero-size new its own pointer.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Both forms of delete release memory with free to match the malloc above; the sized form ignores
// its size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Shows the replacement is linked in. Without it, the two tests below would pass with nothing
// counted.
TEST(CaptureRealtimeSafety, CounterSeesAnAllocation) {
    const long before = allocations.load();
    auto value = std::make_unique<double>(1.0);
    EXPECT_GT(allocations.load(), before);
    EXPECT_EQ(*value, 1.0);
}

TEST(CaptureRealtimeSafety, ProcessingAndResetAllocateNothing) {
    for (const char* name :
         {"wavenet", "lstm", "A2", "wavenet_a2_max", "wavenet_condition_dsp", "slimmable_container"}) {
        SCOPED_TRACE(name);
        const auto result = capture::readModelFile(std::string(COBALT_CAPTURE_MODELS) + "/" + name + ".nam");
        ASSERT_TRUE(result) << result.error;
        const auto engine = capture::makeEngine(*result.model, 0.5);
        std::vector<float> block(4096);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(i % 97) / 97.0f - 0.5f;
        // The count is read only after the file is read and the engine is built, because those
        // steps allocate.
        const long before = allocations.load();
        // Input and output share one buffer, so in-place processing is covered, at block sizes
        // from 1 up to the whole buffer.
        for (int frames : {1, 64, 511, 4096}) engine->process(block.data(), block.data(), frames);
        engine->reset();
        engine->process(block.data(), block.data(), 256);
        EXPECT_EQ(allocations.load(), before);
    }
}

TEST(CaptureRealtimeSafety, APlayerAllocatesNothingAtAnyRateOrSize) {
    // A container (its size moving between submodels) and a single model, at the model's rate and
    // resampled from slower and faster host rates.
    for (const char* name : {"A2", "lstm"}) {
        const capture::CaptureLoad loaded =
            capture::loadCaptureFile(std::string(COBALT_CAPTURE_MODELS) + "/" + name + ".nam");
        ASSERT_TRUE(loaded.capture) << loaded.error;
        for (const int rate : {48000, 44100, 96000, 8000}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(rate));
            capture::CapturePlayer player(loaded.capture, rate, 256);
            std::vector<double> block(256), out(256);
            for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<double>(i % 97) / 97.0 - 0.5;
            // Building the player allocates, so it stays outside the count. The block sizes below
            // include odd ones (255 and 7), and the last argument alternates between 0.9 and 0.2
            // on each call.
            const long before = allocations.load();
            int k = 0;
            for (int frames : {1, 64, 255, 256, 7, 256, 256})
                player.process(block.data(), out.data(), frames, 1.0, 0.5, (k++ % 2) ? 0.2 : 0.9);
            player.reset();
            player.process(block.data(), out.data(), 256, 2.0, 1.0, 1.0);
            EXPECT_EQ(allocations.load(), before);
        }
    }
}

}  // namespace
