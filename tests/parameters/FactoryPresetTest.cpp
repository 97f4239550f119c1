/*
 * Checks the preset that `declareFactoryPreset` builds over the amp table. It should be a single
 * preset at index 0 holding one value per declared parameter, in declaration order. When that
 * preset is stored back into a freshly declared core, the only differences should be six
 * output-filter values and the view page.
 */
#include "parameters/FactoryPreset.h"

#include <map>

#include <gtest/gtest.h>

#include "parameters/AmpParameterTable.h"
#include "parameters/ParameterRegistry.h"

namespace {

struct DeclaredCore : ParameterRegistry, AmpControls {
    DeclaredCore() {
        declareAmpParameters(*this, *this);
        declareFactoryPreset(*this);
    }
};

TEST(FactoryPreset, HoldsOneValuePerParameterInDeclarationOrder) {
    DeclaredCore core;
    ASSERT_EQ(core.getPresetCount(), 1u);
    const PresetInfo* preset = core.getPreset(0);
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->index, 0u);
    EXPECT_EQ(core.getPresetName(0), "Factory Preset");
    // The preset must hold as many values as the amp table declares. The last entry's id and value
    // are pinned, so reordering the table or adding a trailing parameter fails here.
    ASSERT_EQ(preset->presetParameters.size(), 103u);
    for (size_t i = 0; i < preset->presetParameters.size(); ++i)
        EXPECT_EQ(preset->presetParameters[i].controlID, core.parameterAt(i)->getControlID()) << "position " << i;
    EXPECT_EQ(preset->presetParameters.back().controlID, 131077u);
    EXPECT_EQ(preset->presetParameters.back().value, 3.0);
}

TEST(FactoryPreset, ChangesExactlySixValuesOfAFreshCore) {
    DeclaredCore core;
    std::map<uint32_t, float> before;
    for (size_t i = 0; i < core.parameterCount(); ++i)
        before[core.parameterAt(i)->getControlID()] = static_cast<float>(core.parameterAt(i)->getPlainValue());
    core.findParameter(controlID::m_uVIEW)->setPlainValue(4.0);  // a page other than the first

    for (const PresetValue& value : core.getPreset(0)->presetParameters)
        core.storePlainValue(value.controlID, value.value);

    const std::map<uint32_t, float> expectedChanges = {
        {controlID::m_dOutFCutFreq, 808.0f},       {controlID::m_dOutFCutFreqR, 808.0f},
        {controlID::m_dOutFHiFreq, 7000.0f},       {controlID::m_dOutFHiFreqR, 7000.0f},
        {controlID::m_dOutFHighShelfGaindB, 1.0f}, {controlID::m_dOutFHighShelfGaindBR, 1.0f},
    };
    std::map<uint32_t, float> changes;
    for (size_t i = 0; i < core.parameterCount(); ++i) {
        const PluginParameter* p = core.parameterAt(i);
        const float now = static_cast<float>(p->getPlainValue());
        if (now != before[p->getControlID()]) changes[p->getControlID()] = now;
    }
    EXPECT_EQ(changes, expectedChanges);
    EXPECT_EQ(core.findParameter(controlID::m_uVIEW)->getPlainValue(), 0.0);
}

}  // namespace
