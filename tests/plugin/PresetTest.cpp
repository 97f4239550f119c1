// Selecting the factory preset through the program-change parameter, as a host's program menu does.
#include "parameters/ExtensionPages.h"
#include "tests/plugin/PluginHarness.h"

#include <gtest/gtest.h>

namespace cobalt::test {
namespace {

struct PresetChange {
    int position;
    const char* name;
    double value;
};
// Where the factory preset differs from the declared defaults.
const PresetChange presetChanges[] = {
    {position::OutFCutFreq, "OutFCutFreq", 808.0},
    {position::OutFCutFreqR, "OutFCutFreqR", 808.0},
    {position::OutFHiFreq, "OutFHiFreq", 7000.0},
    {position::OutFHiFreqR, "OutFHiFreqR", 7000.0},
    {position::OutFHighShelfGaindB, "OutFHighShelfGaindB", 1.0},
    {position::OutFHighShelfGaindBR, "OutFHighShelfGaindBR", 1.0},
};

const PresetChange* presetChangeAt(int position) {
    for (const PresetChange& change : presetChanges)
        if (change.position == position) return &change;
    return nullptr;
}

TEST(FactoryPreset, SelectingItSetsEveryValueAndOnlySixDifferFromTheDefaults) {
    LoadedPlugin fresh;
    const DecodedChunk defaults = decodeChunk(fresh.instance.saveState());
    ASSERT_EQ(defaults.values.size(), static_cast<size_t>(coreParameterCount));

    LoadedPlugin plugin;
    IEditController* controller = plugin.controller();
    const std::vector<ParamID> ids = coreParameterIDs(plugin.instance);
    // Move controls the preset also carries, the page selector among them.
    ASSERT_EQ(controller->setParamNormalized(viewID, 5.0 / lastViewPage), kResultOk);
    ASSERT_EQ(controller->setParamNormalized(1, 0.9), kResultOk);
    ASSERT_EQ(controller->setParamNormalized(101, 0.5), kResultOk);
    ASSERT_EQ(controller->setParamNormalized(131077, 1.0), kResultOk);
    ASSERT_EQ(decodeChunk(plugin.instance.saveState()).values[position::VIEW], 5.0);

    EXPECT_EQ(controller->setParamNormalized(presetsID, 0.0), kResultOk);

    const DecodedChunk state = decodeChunk(plugin.instance.saveState());
    ASSERT_EQ(state.values.size(), static_cast<size_t>(coreParameterCount));
    for (int i = 0; i < coreParameterCount; ++i) {
        const auto at = static_cast<size_t>(i);
        SCOPED_TRACE("position " + std::to_string(i) + ", id " + std::to_string(ids[at]));
        const PresetChange* change = presetChangeAt(i);
        const double expected = change ? change->value : defaults.values[at];
        EXPECT_EQ(state.values[at], expected) << (change ? change->name : "");
        // The controller follows the core everywhere, the page selector back on its first page.
        EXPECT_NEAR(controller->getParamNormalized(ids[at]), controller->plainParamToNormalized(ids[at], expected),
                    1e-6);
    }
    EXPECT_EQ(state.values[position::VIEW], 0.0);
    EXPECT_EQ(controller->getParamNormalized(viewID), 0.0);
    EXPECT_EQ(state.bypass, 0);
}

}  // namespace
}  // namespace cobalt::test
