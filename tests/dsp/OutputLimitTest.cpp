// The output's soft ceiling: untouched below the knee, never past the ceiling, finite at any input.
#include "dsp/OutputLimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

struct CeilingCase {
    const char* name;
    std::int32_t entry;
    float knee;
    float ceiling;
};
const CeilingCase ceilings[] = {
    {"+6 dBFS", OutputLimit::plusSixDb, 1.0f, 1.99526231f},
    {"0 dBFS", OutputLimit::zeroDb, 0.501187234f, 1.0f},
    {"an entry outside the list", 7, 1.0f, 1.99526231f},
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(OutputLimit, SamplesUpToTheKneePassBitForBit) {
    for (const CeilingCase& c : ceilings) {
        SCOPED_TRACE(c.name);
        OutputLimit limit;
        limit.select(c.entry);
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(limit.kneeLevel(), c.knee);
        EXPECT_EQ(limit.ceilingLevel(), c.ceiling);
        // Levels 0.01 % apart from 1e-30 up to the knee, every float of the last ten thousand
        // below it, both signs, and the knee itself and signed zeros.
        for (float x = 1e-30f; x <= c.knee; x *= 1.0001f)
            for (float s : {x, -x}) ASSERT_TRUE(sameBits(limit.apply(s), s)) << s;
        float x = c.knee;
        for (int i = 0; i < 10000; ++i, x = std::nextafter(x, 0.0f))
            for (float s : {x, -x}) ASSERT_TRUE(sameBits(limit.apply(s), s)) << s;
        for (float s : {c.knee, -c.knee, 0.0f, -0.0f, std::numeric_limits<float>::denorm_min()})
            EXPECT_TRUE(sameBits(limit.apply(s), s)) << s;
    }
}

TEST(OutputLimit, NoSamplePassesTheCeilingAndNoneIsNaN) {
    const float inf = std::numeric_limits<float>::infinity();
    const float inputs[] = {1.0001f, 1.5f, 2.0f, 3.0f, 10.0f, 436.0f, 1e6f, 1e30f, std::numeric_limits<float>::max(),
                            inf};
    for (const CeilingCase& c : ceilings) {
        SCOPED_TRACE(c.name);
        OutputLimit limit;
        limit.select(c.entry);
        float previous = c.knee;
        for (float x : inputs) {
            const float y = limit.apply(x);
            EXPECT_LE(y, c.ceiling) << x;
            EXPECT_GE(y, previous) << x;  // the curve rises with the input
            EXPECT_EQ(limit.apply(-x), -y) << x;
            previous = y;
        }
        EXPECT_EQ(limit.apply(inf), c.ceiling);
        EXPECT_EQ(limit.apply(-inf), -c.ceiling);
        EXPECT_EQ(limit.apply(std::numeric_limits<float>::quiet_NaN()), 0.0f);
        EXPECT_EQ(limit.apply(-std::numeric_limits<float>::quiet_NaN()), 0.0f);
        // Just past the knee the curve still follows the input (slope one there).
        const float near = c.knee * 1.001f;
        EXPECT_NEAR(limit.apply(near), near, 1e-5f);
    }
}

TEST(OutputLimit, BlocksGiveEachSampleItsOwnResult) {
    // process looks at four samples at a time: a sample over the knee (or NaN) at every position of
    // blocks of 1 to 9 frames, inside the groups and in the rest, gets what apply gives it, and so
    // does every sample around it.
    OutputLimit limit;
    limit.select(OutputLimit::zeroDb);
    for (float odd : {0.75f, -3.0f, std::numeric_limits<float>::quiet_NaN()})
        for (int frames = 1; frames <= 9; ++frames)
            for (int at = 0; at < frames; ++at) {
                SCOPED_TRACE(testing::Message() << odd << ", " << frames << " frames, at " << at);
                std::vector<float> samples(static_cast<std::size_t>(frames));
                for (int i = 0; i < frames; ++i)
                    samples[static_cast<std::size_t>(i)] = 0.0625f * static_cast<float>(i % 5) - 0.125f;
                samples[static_cast<std::size_t>(at)] = odd;
                std::vector<float> processed = samples;
                limit.process(processed.data(), frames);
                for (int i = 0; i < frames; ++i)
                    EXPECT_TRUE(sameBits(processed[static_cast<std::size_t>(i)],
                                         limit.apply(samples[static_cast<std::size_t>(i)])))
                        << i;
            }
}

TEST(OutputLimit, OffLeavesEverySampleAlone) {
    OutputLimit limit;
    limit.select(OutputLimit::off);
    EXPECT_FALSE(limit.active());
    float samples[] = {0.5f, 3.0f, -436.0f, std::numeric_limits<float>::infinity()};
    const float expected[] = {0.5f, 3.0f, -436.0f, std::numeric_limits<float>::infinity()};
    limit.process(samples, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(samples[i], expected[i]);
}

}  // namespace
