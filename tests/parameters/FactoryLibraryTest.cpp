// The factory library table: every preset reads, has a category, a name and a description, and
// changes only what it names; a faulty table names its line and adds nothing.
#include "parameters/FactoryLibrary.h"

#include "parameters/AmpParameterTable.h"
#include "parameters/ExtensionParameterTable.h"
#include "parameters/FactoryPreset.h"
#include "parameters/ParameterRegistry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct Core : ParameterRegistry, AmpControls, ExtensionControls {
    Core() {
        declareAmpParameters(*this, *this);
        declareExtensionParameters(*this, *this);
        declareFactoryPreset(*this);
    }
};

double valueOf(const PresetInfo& preset, uint32_t controlID) {
    for (const PresetValue& entry : preset.presetParameters)
        if (entry.controlID == controlID) return entry.value;
    return -12345.0;
}

TEST(FactoryLibrary, EveryPresetReadsWithACategoryAndADescription) {
    Core core;
    std::string error;
    ASSERT_TRUE(declareFactoryLibrary(core, factoryLibraryText(), error)) << error;
    ASSERT_GE(core.getPresetCount(), 33u);
    EXPECT_EQ(core.getPresetName(0), "Factory Preset");

    const std::set<std::string> categories = {"Clean", "Edge of Breakup", "Crunch", "High Gain", "Bass", "Two-Sided"};
    std::set<std::string> names, seen;
    for (uint32_t i = 1; i < core.getPresetCount(); ++i) {
        const PresetInfo& preset = *core.getPreset(i);
        SCOPED_TRACE(preset.name);
        EXPECT_EQ(preset.index, i);
        EXPECT_TRUE(names.insert(preset.name).second);
        EXPECT_EQ(categories.count(preset.category), 1u);
        seen.insert(preset.category);
        EXPECT_FALSE(preset.description.empty());
        EXPECT_EQ(preset.presetParameters.size(), core.getPreset(0)->presetParameters.size());
    }
    EXPECT_EQ(seen, categories);
}

TEST(FactoryLibrary, APresetChangesWhatItNamesFromTheFactoryPreset) {
    Core core;
    std::string error;
    ASSERT_TRUE(declareFactoryLibrary(core,
                                      "# a comment\n[Dark]\ncategory = Clean\ndescription = dark\n"
                                      "Treble = 0.2\nToneL = BR70\nOutput Limit = 0 dBFS\n",
                                      error))
        << error;
    ASSERT_EQ(core.getPresetCount(), 2u);
    const PresetInfo& base = *core.getPreset(0);
    const PresetInfo& dark = *core.getPreset(1);
    EXPECT_EQ(dark.name, "Dark");
    EXPECT_EQ(dark.category, "Clean");
    EXPECT_EQ(dark.description, "dark");
    ASSERT_EQ(dark.presetParameters.size(), base.presetParameters.size());
    const uint32_t treble = 2, toneL = 101, limit = 260;  // Output Limit
    for (std::size_t i = 0; i < base.presetParameters.size(); ++i) {
        const PresetValue& entry = dark.presetParameters[i];
        SCOPED_TRACE(entry.controlID);
        double expected = base.presetParameters[i].value;
        if (entry.controlID == treble) expected = 0.2;
        if (entry.controlID == limit) expected = 1.0;
        if (entry.controlID != toneL) {
            EXPECT_EQ(entry.value, expected);
        }
    }
    EXPECT_EQ(valueOf(dark, toneL), core.findParameter(toneL)->findListEntry("BR70"));
}

TEST(FactoryLibrary, AFaultyTableNamesItsLineAndAddsNothing) {
    struct Case {
        const char* text;
        const char* error;
    };
    const std::string head = "[A]\ncategory = Clean\ndescription = a\n";
    const Case cases[] = {
        {"Treble = 0.2\n", "line 1: a setting before the first [Name]"},
        {"[A\n", "line 1: a preset name is written [Name]"},
        {"[A]\ncategory = Clean\n[B]\n", "line 3: preset 'A' lacks a category or a description"},
        {"[A]\ndescription = a\n", "line 2: preset 'A' lacks a category or a description"},
        {"[A]\ncategory = Clean\ndescription = a\nTrebel = 0.2\n", "line 4: no control is titled 'Trebel'"},
        {"[A]\ncategory = Clean\ndescription = a\nTreble = 2\n", "line 4: 2 is outside the range of Treble"},
        {"[A]\ncategory = Clean\ndescription = a\nTreble = loud\n", "line 4: 'loud' is not a number"},
        {"[A]\ncategory = Clean\ndescription = a\nToneL = XX\n", "line 4: 'XX' is not an entry of ToneL"},
        {"[A]\ncategory = Clean\ndescription = a\nTreble\n", "line 4: expected Title = value"},
        {"[A]\ncategory = Clean\ndescription = a\nGate State = Open\n", "line 4: no control is titled 'Gate State'"},
        {"[Factory Preset]\n", "line 1: preset 'Factory Preset' appears twice"},
        {"[A]\ncategory = Clean\ndescription = a\n[A]\n", "line 4: preset 'A' appears twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Core core;
        std::string error;
        EXPECT_FALSE(declareFactoryLibrary(core, c.text, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(core.getPresetCount(), 1u);
    }
    ParameterRegistry empty;
    std::string error;
    EXPECT_FALSE(declareFactoryLibrary(empty, head, error));
}

}  // namespace
