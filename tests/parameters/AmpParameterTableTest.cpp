/*
 * Checks the amp's parameter declaration table against a registry: the count and ids, the
 * declaration positions, the defaults held by bound members, writes reaching members by id, the
 * attribute values, and the list and display texts. Each test builds its own DeclaredCore, whose
 * constructor declares every parameter once.
 */
#include "parameters/AmpParameterTable.h"

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "parameters/ParameterRegistry.h"

namespace {

// Stands in for the core: a registry plus the bound members, declared in the constructor.
struct DeclaredCore : ParameterRegistry, AmpControls {
    // One object serves as both the registry and the bound controls, so declareAmpParameters gets
    // it twice.
    DeclaredCore() { declared = declareAmpParameters(*this, *this); }
    bool declared = false;
};

TEST(AmpParameterTable, DeclaresEveryControlOnce) {
    DeclaredCore core;
    ASSERT_TRUE(core.declared);
    EXPECT_EQ(core.parameterCount(), 103u);
    // The refused second declaration must add nothing, as the unchanged count that follows checks.
    EXPECT_FALSE(declareAmpParameters(core, core)) << "a second declaration must be refused";
    EXPECT_EQ(core.parameterCount(), 103u);

    for (const AmpParameterRow& row : ampParameterRows) {
        SCOPED_TRACE(row.name);
        const PluginParameter* p = core.findParameter(row.controlID);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getName(), row.name);
    }
    // Ids that must stay undeclared.
    for (uint32_t missing : {57u, 58u, 79u, 89u, 106u, 131072u, 131073u, 131074u, 131075u, 131076u, 1886548852u}) {
        EXPECT_EQ(core.findParameter(missing), nullptr) << "id " << missing;
    }

    EXPECT_EQ(core.allParameters().size(), 103u);
    EXPECT_EQ(core.sampleAccurateParameters().size(), 76u);
    EXPECT_TRUE(core.meterParameters().empty());
}

TEST(AmpParameterTable, DeclarationPositionsFixTheStateLayout) {
    struct Row {
        size_t position;
        uint32_t id;
        const char* name;
    };
    // Positions follow declaration order, not ids: Gain has id 4 but sits at position 3.
    // Reordering the table breaks these rows.
    const Row rows[] = {
        {0, 0, "Volume"},
        {3, 4, "Gain"},
        {18, 9, "Trim"},
        {21, 34, "OutFOFFON"},
        {35, 3, "Mids"},
        {43, 8, "InputChannel"},
        {44, 50, "VolumeR"},
        {76, 19, "DirtyKnob"},
        {78, 39, "VIEW"},
        {88, 49, "OutputChannel"},
        {93, 101, "ToneL"},
        {97, 55, "VintModR"},
        {101, 78, "LS2GCLPFPreOFFONR"},
        {102, 131077, "Scale GUI"},
    };
    DeclaredCore core;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const PluginParameter* p = core.parameterAt(row.position);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->getControlID(), row.id);
        EXPECT_EQ(p->getName(), row.name);
    }
}

TEST(AmpParameterTable, BoundMembersHoldTheDefaultsAfterConstruction) {
    DeclaredCore core;
    struct Row {
        const char* member;
        double held;
        double expected;
    };
    // Each expected value is the float default widened to double, so EXPECT_EQ can compare
    // exactly.
    const Row rows[] = {
        {"m_dOutFCutFreq", core.m_dOutFCutFreq, 1052.949951171875},
        {"m_dOutFCutFreqR", core.m_dOutFCutFreqR, static_cast<double>(728.460022f)},
        {"m_dVolume", core.m_dVolume, 0.259999990463256836},
        {"m_dOutFHighShelfGaindBR", core.m_dOutFHighShelfGaindBR, static_cast<double>(-4.39f)},
        {"m_dPACompConst", core.m_dPACompConst, static_cast<double>(2.2222f)},
        {"m_uToneL", static_cast<double>(core.m_uToneL), 5},
        {"m_uToneMode", static_cast<double>(core.m_uToneMode), 1},
        {"m_uPAOFFON", static_cast<double>(core.m_uPAOFFON), 1},
        {"m_uVIEW", static_cast<double>(core.m_uVIEW), 0},
        {"m_uLS1GCLPFPreOFFON", static_cast<double>(core.m_uLS1GCLPFPreOFFON), 0},
        {"m_uLS1GCLPFPreOFFONR", static_cast<double>(core.m_uLS1GCLPFPreOFFONR), 1},
    };
    for (const Row& row : rows) EXPECT_EQ(row.held, row.expected) << row.member;

    // Every bound member, whatever its type, holds its parameter's stored default.
    size_t bound = 0;
    for (size_t i = 0; i < core.parameterCount(); ++i) {
        const PluginParameter* p = core.parameterAt(i);
        double held = 0.0;
        // Parameters without a bound member are skipped. List parameters must be bound as int and
        // all others as double.
        if (!p->readBoundVariable(held)) continue;
        ++bound;
        EXPECT_EQ(held, p->getPlainValue()) << p->getName();
        EXPECT_EQ(p->getBoundKind(), p->getKind() == kindStringList ? boundInt : boundDouble) << p->getName();
    }
    // 103 parameters minus Scale GUI gives 102.
    EXPECT_EQ(bound, 102u) << "every control but Scale GUI drives a core member";
}

TEST(AmpParameterTable, ControlIdsNameTheBoundMembers) {
    DeclaredCore core;
    // A store through the id reaches the member of the same name at the next write.
    struct Row {
        uint32_t id;
        double plain;
        std::function<double()> member;
    };
    // Each row pairs an id with a lambda that reads the member after the write, so the check sees
    // the member's current value.
    const Row rows[] = {
        {controlID::m_dBass, 0.8, [&] { return double(core.m_dBass); }},
        {controlID::m_dOutFHiFreqR, 5000.0, [&] { return double(core.m_dOutFHiFreqR); }},
        {controlID::m_uToneR, 6.0, [&] { return double(core.m_uToneR); }},
        {controlID::m_uInputChannel, 3.0, [&] { return double(core.m_uInputChannel); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "id " << row.id);
        core.storePlainValue(row.id, row.plain);
        core.findParameter(row.id)->writeBoundVariable();
        EXPECT_FLOAT_EQ(static_cast<float>(row.member()), static_cast<float>(row.plain));
    }
    EXPECT_EQ(controlID::SCALE_GUI_SIZE, 131077u);
}

TEST(AmpParameterTable, AttributesMarkTheKindOfControl) {
    DeclaredCore core;
    // Counts the parameters that carry each attribute value.
    std::map<uint32_t, int> countByValue;
    for (size_t i = 0; i < core.parameterCount(); ++i) {
        const PluginParameter* p = core.parameterAt(i);
        const ParameterAttribute* a = p->getAttribute(ampAttributeID);
        if (a == nullptr) {
            EXPECT_EQ(p->getControlID(), 131077u) << "only Scale GUI goes without";
            continue;
        }
        EXPECT_EQ(p->attributeCount(), 1u);
        ++countByValue[a->unsignedValue()];
    }
    EXPECT_EQ(countByValue[2147483648u], 78);  // 76 continuous + OutFOFFON + OutFOFFONR
    EXPECT_EQ(countByValue[1073741825u], 15);  // the other on/off switches
    EXPECT_EQ(countByValue[805306368u], 9);    // the named lists
    // The three counts add up to 78 + 15 + 9 = 102, every parameter except Scale GUI.
    EXPECT_EQ(countByValue.size(), 3u);

    struct Row {
        uint32_t id;
        uint32_t value;
    };
    const Row rows[] = {{controlID::m_uOutFOFFON, 2147483648u},
                        {controlID::m_uCabsONOFF, 1073741825u},
                        {controlID::m_uVIEW, 805306368u},
                        {controlID::m_dVolume, 2147483648u}};
    for (const Row& row : rows)
        EXPECT_EQ(core.findParameter(row.id)->getAttribute(6)->unsignedValue(), row.value) << "id " << row.id;
}

TEST(AmpParameterTable, ListsAndTextsOfBothSides) {
    DeclaredCore core;
    struct Row {
        uint32_t id;
        double normalized;  // < 0: leave the default
        double maximum;
        const char* text;
    };
    const Row rows[] = {
        {controlID::m_uToneMode, -1, 2, "Norm"},
        {controlID::m_uToneL, -1, 40, "BR60"},
        {controlID::m_uToneR, 1.0, 40, "V9525"},
        {controlID::SCALE_GUI_SIZE, -1, 5, "Normal"},
        {controlID::m_uVIEW, 1.0, 12, "GateTuner"},   // the twelve original pages, then the extensions' one
        {controlID::m_uVintMod, 0.5, 3, "VintMod"},   // plain 1.5 selects the lower entry
        {controlID::m_uVintModR, 0.5, 1, "Vintage"},  // plain 0.5
        {controlID::m_uGuitarType, 1.0, 1, "BASS"},
        {controlID::m_dVolume, -1, 2, "0.26 "},
        {controlID::m_dOutFCutFreq, -1, 3000, "1052.94 Hz"},
        {controlID::m_dOutFHighShelfGaindB, -1, 18, "-4.22 dB"},
        {controlID::m_dOutFLowShelfGaindB, 0.5, 18, "0.00 dB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "id " << row.id);
        PluginParameter* p = core.findParameter(row.id);
        // A negative normalized leaves the default, so the text checked is the default's text.
        if (row.normalized >= 0) p->setNormalizedValue(row.normalized, true);
        EXPECT_EQ(p->getMax(), row.maximum);
        // Texts are compared exactly, including the trailing space in the Volume text.
        EXPECT_EQ(p->getDisplayString(), row.text);
    }
}

}  // namespace
