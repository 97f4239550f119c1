// Selecting the factory presets through the program-change parameter, as a host's program menu does.
#include "parameters/ExtensionPages.h"
#include "tests/plugin/PluginHarness.h"

#include "pluginterfaces/vst/ivstunits.h"

#include <gtest/gtest.h>

namespace cobalt::test {
namespace {

// position is the index in the chunk, name appears only in failure messages, and value is the
// expected plain value.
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

// Returns null when the preset keeps the declared default at that position.
const PresetChange* presetChangeAt(int position) {
    for (const PresetChange& change : presetChanges)
        if (change.position == position) return &change;
    return nullptr;
}

TEST(FactoryPreset, SelectingItSetsEveryValueAndOnlySixDifferFromTheDefaults) {
    // A freshly loaded instance supplies the declared defaults that the preset is checked against.
    LoadedPlugin fresh;
    const DecodedChunk defaults = decodeChunk(fresh.instance.saveState());
    ASSERT_EQ(defaults.values.size(), static_cast<size_t>(coreParameterCount));

    LoadedPlugin plugin;
    IEditController* controller = plugin.controller();
    const std::vector<ParamID> ids = coreParameterIDs(plugin.instance);
    // Move controls the preset also carries, the page selector among them.
    ASSERT_EQ(controller->setParamNormalized(viewID, 5.0 / lastViewPage), kResultOk);
    // These controls are moved away from their defaults, so selecting the preset has to restore
    // them.
    ASSERT_EQ(controller->setParamNormalized(1, 0.9), kResultOk);
    ASSERT_EQ(controller->setParamNormalized(101, 0.5), kResultOk);
    ASSERT_EQ(controller->setParamNormalized(131077, 1.0), kResultOk);
    ASSERT_EQ(decodeChunk(plugin.instance.saveState()).values[position::VIEW], 5.0);

    // A normalised value of 0.0 selects the first entry of the program list.
    EXPECT_EQ(controller->setParamNormalized(presetsID, 0.0), kResultOk);

    const DecodedChunk state = decodeChunk(plugin.instance.saveState());
    ASSERT_EQ(state.values.size(), static_cast<size_t>(coreParameterCount));
    for (int i = 0; i < coreParameterCount; ++i) {
        const auto at = static_cast<size_t>(i);
        SCOPED_TRACE("position " + std::to_string(i) + ", id " + std::to_string(ids[at]));
        const PresetChange* change = presetChangeAt(i);
        // Positions listed in presetChanges expect the preset's value; every other position
        // expects the fresh default.
        const double expected = change ? change->value : defaults.values[at];
        EXPECT_EQ(state.values[at], expected) << (change ? change->name : "");
        // The controller follows the core everywhere, the page selector back on its first page.
        EXPECT_NEAR(controller->getParamNormalized(ids[at]), controller->plainParamToNormalized(ids[at], expected),
                    1e-6);
    }
    EXPECT_EQ(state.values[position::VIEW], 0.0);
    EXPECT_EQ(controller->getParamNormalized(viewID), 0.0);
    // Selecting the preset leaves bypass at 0.
    EXPECT_EQ(state.bypass, 0);
}

TEST(FactoryLibrary, TheProgramChangeParameterListsEveryProgramAndSelectsIt) {
    LoadedPlugin plugin;
    IEditController* controller = plugin.controller();
    // The program names come from IUnitInfo, so the controller must provide that interface.
    auto units = queryInterfaceOf<IUnitInfo>(controller);
    ASSERT_TRUE(units);
    ParameterInfo info{};
    // If presetsID is never found, info keeps the last parameter read and the assertion below
    // fails on it.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
        if (controller->getParameterInfo(i, info) == kResultOk && info.id == presetsID) break;
    ASSERT_EQ(info.id, presetsID);
    // With 33 programs there are 32 steps, so program p sits at p/32; for example, p = 16 is 0.5.
    ASSERT_EQ(info.stepCount, factoryProgramCount - 1);
    for (int32 p = 0; p < factoryProgramCount; ++p) {
        String128 listed{}, entry{};
        ASSERT_EQ(units->getProgramName(programListID, p, listed), kResultOk);
        ASSERT_EQ(controller->getParamStringByValue(presetsID, static_cast<double>(p) / info.stepCount, entry),
                  kResultOk);
        // Each value's display string must match the name the program list gives for the same
        // index.
        EXPECT_EQ(text(entry), text(listed)) << p;
    }

    // Selecting programs by the parameter sets what each names, and a later one undoes an earlier one.
    constexpr ParamID gain = 4, mids = 3, toneL = 101;
    struct Row {
        const char* name;
        double gain, mids;
        const char* cabinet;
    };
    // The last row goes back to the first program, showing that a later selection undoes what the
    // earlier ones set.
    const Row rows[] = {{"Scooped Metal", 1.0, 0.15, "OPAC9540"},
                        {"Round Jazz Clean", 0.03, 0.55, "BR70"},
                        {"Factory Preset", 0.05, 0.5, "BR60"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int32 index = -1;
        // Programs are found by name, not by a fixed index; if no name matches, index stays -1 and
        // the ASSERT stops this row.
        for (int32 p = 0; p < factoryProgramCount; ++p) {
            String128 listed{};
            units->getProgramName(programListID, p, listed);
            if (text(listed) == row.name) index = p;
        }
        ASSERT_GE(index, 0);
        ASSERT_EQ(controller->setParamNormalized(presetsID, static_cast<double>(index) / info.stepCount), kResultOk);
        const DecodedChunk state = decodeChunk(plugin.instance.saveState());
        const std::vector<ParamID> ids = coreParameterIDs(plugin.instance);
        // Maps an id to its chunk position through coreParameterIDs order; an id that is not a
        // core id gives -1, which fails the comparisons.
        auto valueOf = [&](ParamID id) {
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == id) return state.values[i];
            return -1.0;
        };
        // The values are compared as floats, so differences below float precision are ignored.
        EXPECT_FLOAT_EQ(static_cast<float>(valueOf(gain)), static_cast<float>(row.gain));
        EXPECT_FLOAT_EQ(static_cast<float>(valueOf(mids)), static_cast<float>(row.mids));
        String128 cabinet{};
        // The cabinet is read as toneL's display string at its current normalised value.
        controller->getParamStringByValue(toneL, controller->getParamNormalized(toneL), cabinet);
        EXPECT_EQ(text(cabinet), row.cabinet);
        // The parameter holds the program chosen, so a host (and the editor) can show it.
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(presetsID), static_cast<double>(index) / info.stepCount);
    }
}

}  // namespace
}  // namespace cobalt::test
