// The LV2 build's run() allocates nothing: whole blocks of several sizes counted while controls move,
// MIDI arrives, the bypass switch flips and an impulse file is asked for (it goes to the worker).
#include "tests/lv2/LV2TestHost.h"
#include "tests/lv2/LV2TestSettings.h"

#include "host/validation/AllocationCounter.h"
#include "lv2/LV2Ports.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using cobalt::validation::AllocationScope;

TEST(LV2Realtime, TheCounterSeesThePluginsAllocations) {
    // The worker's loading of a file allocates inside the loaded module: the counter must see it.
    lv2test::World world;
    lv2test::Instance instance(world, 48000.0);
    ASSERT_TRUE(instance.valid());
    instance.activate();
    instance.sendPath(std::string(lv2ports::propertyPrefix) + lv2ports::userCabinetKeys[0],
                      "/nonexistent/folder/of/impulses/cabinet.wav");
    instance.runBlock(64);
    AllocationScope scope;
    instance.doWork();
    EXPECT_GT(scope.finish().allocations, 0u);
}

class LV2Realtime : public testing::TestWithParam<std::uint32_t> {};

TEST_P(LV2Realtime, RunAllocatesNothing) {
    const std::uint32_t frames = GetParam();
    lv2test::World world;
    lv2test::Instance instance(world, 48000.0);
    ASSERT_TRUE(instance.valid());
    const std::string volume = lv2test::settingFor("Volume", "0.5").symbol;
    const std::string gain = lv2test::settingFor("Gain", "0.5").symbol;
    const std::string oversampling = lv2test::settingFor("Oversampling", "2x").symbol;
    const std::string cabinet = std::string(lv2ports::propertyPrefix) + lv2ports::userCabinetKeys[0];
    instance.activate();
    for (int block = 0; block < 12; ++block) {
        instance.set(volume, 0.1f + 0.05f * static_cast<float>(block));
        instance.set(gain, block % 2 ? 0.2f : 0.6f);
        instance.set(oversampling, block == 6 ? 2.0f : 0.0f);
        instance.set("enabled", block == 3 || block == 4 ? 0.0f : 1.0f);
        instance.sendMidi(0, 0xB0, 7, static_cast<std::uint8_t>(block));
        if (frames > 1) instance.sendMidi(frames - 1, 0x90, 60, 100);
        if (block == 8) instance.sendPath(cabinet, "/nonexistent/impulse.wav");
        AllocationScope scope;
        instance.runBlock(frames);
        const auto tally = scope.finish();
        EXPECT_EQ(tally.allocations, 0u) << "block " << block << ", first of " << tally.firstSize << " bytes";
        instance.doWork();
    }
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, LV2Realtime, testing::Values(1u, 64u, 511u, 4096u, 8192u));

}  // namespace
