/*
 * Exercises `ParameterRegistry` as the keeper of declared parameters. It covers registration that
 * refuses null and duplicate ids, flat selection arrays filled by `buildParameterArrays` in
 * declaration order, lookups and stores by id that never add anything, detached copies, and preset
 * value lists. The `MixedRegistry` fixture registers seven parameters of differing kinds and
 * flags, then builds the arrays once.
 */
#include "parameters/ParameterRegistry.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

// Builds a linear 0..1 parameter named "P" plus its id, with precision 2 and an adjustable
// default.
PluginParameter* makeParameter(uint32_t id, ParameterKind kind, double defaultValue = 0.5) {
    return new PluginParameter(id, "P" + std::to_string(id), "", kind, 0.0, 1.0, defaultValue, linearTaper, 2);
}

// A registry with one parameter of every selection the flat arrays make.
class MixedRegistry : public testing::Test {
protected:
    // The sample-accurate array should end up holding only 10 and 11. Parameter 12 has the flag
    // turned off before registration, and the int, list and meter parameters are excluded. The
    // arrays are built last because they reflect only what was registered before the call.
    void SetUp() override {
        registry.addParameter(makeParameter(10, kindDouble));  // sample-accurate
        registry.addParameter(makeParameter(11, kindFloat));   // sample-accurate
        PluginParameter* notAccurate = makeParameter(12, kindDouble);
        notAccurate->setSampleAccurate(false);
        registry.addParameter(notAccurate);
        registry.addParameter(makeParameter(13, kindMeter));
        registry.addParameter(makeParameter(14, kindInt));  // ints are never sample-accurate
        registry.addParameter(new PluginParameter(15, "L", "A,B", "B"));
        registry.addParameter(makeParameter(16, kindMeter));
        registry.buildParameterArrays();
    }

    static std::vector<uint32_t> ids(const std::vector<PluginParameter*>& parameters) {
        std::vector<uint32_t> result;
        for (const PluginParameter* p : parameters) result.push_back(p->getControlID());
        return result;
    }

    ParameterRegistry registry;
};

TEST_F(MixedRegistry, FlatArraysSelectInDeclarationOrder) {
    EXPECT_EQ(ids(registry.allParameters()), (std::vector<uint32_t>{10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(ids(registry.sampleAccurateParameters()), (std::vector<uint32_t>{10, 11}));
    EXPECT_EQ(ids(registry.meterParameters()), (std::vector<uint32_t>{13, 16}));

    registry.buildParameterArrays();  // a second build replaces, never appends
    EXPECT_EQ(registry.allParameters().size(), 7u);
    EXPECT_EQ(registry.meterParameters().size(), 2u);
}

TEST_F(MixedRegistry, RegistrationRefusesDuplicatesAndNull) {
    // `addParameter` returns the new position, 7 after positions 0..6, or −1 for a repeated id or
    // null. The refused duplicate carries default 0.9, so the stored 0.5 proves the first
    // registration was kept.
    EXPECT_EQ(registry.addParameter(makeParameter(20, kindDouble)), 7);
    EXPECT_EQ(registry.addParameter(makeParameter(10, kindDouble, 0.9)), -1);
    EXPECT_EQ(registry.addParameter(nullptr), -1);
    EXPECT_EQ(registry.parameterCount(), 8u);
    EXPECT_EQ(registry.findParameter(10)->getPlainValue(), 0.5f) << "the first registration stays";
    EXPECT_EQ(registry.parameterAt(7)->getControlID(), 20u);
    EXPECT_EQ(registry.parameterAt(8), nullptr);
}

// Id 99 is unknown. Finding it, storing to it and setting an attribute on it all change nothing,
// and the normalised store returns 0.0.
TEST_F(MixedRegistry, LookupsNeverInsert) {
    EXPECT_EQ(registry.findParameter(99), nullptr);
    EXPECT_EQ(registry.findParameter(99), nullptr);
    EXPECT_EQ(registry.parameterCount(), 7u);

    registry.storePlainValue(99, 0.3);
    EXPECT_EQ(registry.storeNormalizedValue(99, 0.3, true), 0.0);
    registry.setParameterAttribute(99, ParameterAttribute::fromUnsigned(6, 1));
    EXPECT_EQ(registry.parameterCount(), 7u);
}

TEST_F(MixedRegistry, StoresById) {
    // Stored values pass through float. 0.26 comes back as the nearest float, 0.2599999904…, while
    // 0.75 is exact. On the two-entry list, normalised 1.0 selects index 1, "B", and returns plain
    // 1.0.
    registry.storePlainValue(10, 0.26);
    EXPECT_EQ(registry.findParameter(10)->getPlainValue(), 0.259999990463256836);

    registry.storePlainValue(11, 0.75);
    EXPECT_EQ(registry.findParameter(11)->getPlainValue(), 0.75);

    EXPECT_EQ(registry.storeNormalizedValue(15, 1.0, true), 1.0);
    EXPECT_EQ(registry.findParameter(15)->getDisplayString(), "B");
}

// The search starts at `position`, returns the match and leaves `position` one past it: the meter
// at index 3 leaves 4. When nothing remains it returns null and sets −1, and later calls keep
// returning null from there.
TEST_F(MixedRegistry, NextParameterOfTypeWalksAndEnds) {
    int position = 0;
    EXPECT_EQ(registry.nextParameterOfType(position, kindMeter)->getControlID(), 13u);
    EXPECT_EQ(position, 4);
    EXPECT_EQ(registry.nextParameterOfType(position, kindMeter)->getControlID(), 16u);
    EXPECT_EQ(registry.nextParameterOfType(position, kindMeter), nullptr);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(registry.nextParameterOfType(position, kindMeter), nullptr) << "-1 stays at the end";

    position = 0;
    EXPECT_EQ(registry.nextParameterOfType(position, kindDisplayOnly), nullptr);
    EXPECT_EQ(position, -1);
}

// Copies match each original's id and current value but carry no bound variable and no attributes.
// The test takes ownership of each copy, and changing a copy leaves the registry's parameter
// untouched.
TEST_F(MixedRegistry, CopiesAreIndependentAndUnbound) {
    std::atomic<double> bound{0.0};
    registry.findParameter(11)->bindVariable(&bound);
    registry.setParameterAttribute(11, ParameterAttribute::fromUnsigned(6, 2147483648u));
    registry.storePlainValue(10, 0.125);

    std::vector<std::unique_ptr<PluginParameter>> copies;
    for (PluginParameter* copy : registry.copyParameters()) copies.emplace_back(copy);

    ASSERT_EQ(copies.size(), 7u);
    for (size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "position " << i);
        EXPECT_NE(copies[i].get(), registry.parameterAt(i));
        EXPECT_EQ(copies[i]->getControlID(), registry.parameterAt(i)->getControlID());
        EXPECT_EQ(copies[i]->getPlainValue(), registry.parameterAt(i)->getPlainValue());
        EXPECT_FALSE(copies[i]->hasBoundVariable());
        EXPECT_EQ(copies[i]->attributeCount(), 0u);
    }
    copies[0]->setPlainValue(0.9);
    EXPECT_EQ(registry.findParameter(10)->getPlainValue(), 0.125);
}

// `initPresetParameters` snapshots current values in declaration order. Index 2 shows the
// float-rounded 0.26, and index 5, the list, holds its default "B" as 1.0. `setPresetParameter`
// writes the double unrounded and updates every entry with the id. It returns false for an unknown
// id without appending. `addPreset` returns the new count, out-of-range lookups give null or an
// empty name, and `clearPresets` removes all presets.
TEST_F(MixedRegistry, PresetValuesFollowTheDeclarationOrder) {
    registry.storePlainValue(12, 0.26);
    PresetInfo* preset = new PresetInfo(0, "First");
    EXPECT_TRUE(registry.initPresetParameters(preset->presetParameters));
    ASSERT_EQ(preset->presetParameters.size(), 7u);
    EXPECT_EQ(preset->presetParameters[2].controlID, 12u);
    EXPECT_EQ(preset->presetParameters[2].value, 0.259999990463256836);
    EXPECT_EQ(preset->presetParameters[5].value, 1.0);

    EXPECT_TRUE(ParameterRegistry::setPresetParameter(preset->presetParameters, 12, 0.26));
    EXPECT_EQ(preset->presetParameters[2].value, 0.26) << "preset values stay doubles";
    EXPECT_FALSE(ParameterRegistry::setPresetParameter(preset->presetParameters, 99, 1.0));
    EXPECT_EQ(preset->presetParameters.size(), 7u) << "an unknown id is not appended";

    std::vector<PresetValue> twice{{5, 0.0}, {6, 0.0}, {5, 0.0}};
    EXPECT_TRUE(ParameterRegistry::setPresetParameter(twice, 5, 2.0));
    EXPECT_EQ(twice[0].value, 2.0);
    EXPECT_EQ(twice[2].value, 2.0);

    EXPECT_EQ(registry.addPreset(preset), 1u);
    EXPECT_EQ(registry.addPreset(new PresetInfo(1, "Second")), 2u);
    EXPECT_EQ(registry.getPresetCount(), 2u);
    EXPECT_EQ(registry.getPreset(1)->name, "Second");
    EXPECT_EQ(registry.getPresetName(0), "First");
    EXPECT_EQ(registry.getPreset(2), nullptr);
    EXPECT_EQ(registry.getPresetName(2), "");

    registry.clearPresets();
    EXPECT_EQ(registry.getPresetCount(), 0u);
    EXPECT_EQ(registry.getPreset(0), nullptr);
}

// With no parameters there is nothing to snapshot: the call reports false and leaves the vector
// empty.
TEST(ParameterRegistry, EmptyRegistryHasNothingToPreset) {
    ParameterRegistry registry;
    std::vector<PresetValue> values;
    EXPECT_FALSE(registry.initPresetParameters(values));
    EXPECT_TRUE(values.empty());
}

}  // namespace
