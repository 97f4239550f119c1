/*
 * Wraps core `PluginParameter` declarations into VST3 host parameters and checks what the host
 * sees. This covers value conversions for each taper, clamping, text display and parsing, and the
 * info flags and class choice across the whole amp table. It also covers the objects that expose
 * presets: a program-change parameter, a program list and the root unit that points at it. The
 * small helpers adopt the created objects into `IPtr` and turn `TChar` strings into standard
 * strings for comparison.
 */
#include "parameters/HostParameters.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "parameters/AmpParameterTable.h"
#include "parameters/FactoryPreset.h"
#include "parameters/ParameterRegistry.h"
#include "parameters/PluginParameter.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

using HostParameter = IPtr<Parameter>;

// The `false` makes the `IPtr` adopt the object without adding a reference, so the wrapper holds
// the only reference and releases it at scope end.
HostParameter hostParameterFor(const PluginParameter& core) { return HostParameter(createHostParameter(core), false); }

// Copies a zero-terminated `TChar` string unit by unit. `ascii` below narrows each unit to `char`,
// so it only suits ASCII text, and the meter's infinity sign needs this 16-bit form instead.
std::u16string text16(const TChar* text) {
    std::u16string result;
    for (const TChar* c = text; *c != 0; ++c) result.push_back(static_cast<char16_t>(*c));
    return result;
}

std::string ascii(const TChar* text) {
    std::string result;
    for (const TChar* c = text; *c != 0; ++c) result.push_back(static_cast<char>(*c));
    return result;
}

// Formats a normalised value through the parameter's own `toString` into a zeroed `String128`, so
// the text always ends at a terminator.
std::string display(const Parameter& parameter, ParamValue normalized) {
    String128 text{};
    parameter.toString(normalized, text);
    return ascii(text);
}

// Both parameters use the volt-octave taper. Volume spans 0.02 to 2.0, a 100:1 ratio; the cut
// frequency spans 300 to 3000 Hz, a 10:1 ratio.
const PluginParameter volume(0, "Volume", "", kindDouble, 0.02, 2.0, 0.26, voltOctaveTaper, 2);
const PluginParameter cutFrequency(32, "OutFCutFreq", "Hz", kindDouble, 300.0, 3000.0, 1052.949951, voltOctaveTaper, 2);

// On a volt-octave taper, half travel gives the geometric mean of the limits. For example,
// sqrt(0.02 × 2.0) = 0.2 and sqrt(300 × 3000) ≈ 948.683. The tolerances allow for the
// single-precision arithmetic named in the test.
TEST(HostParameters, VoltOctaveConversionsInSinglePrecision) {
    struct Row {
        const char* label;
        const PluginParameter& core;
        ParamValue normalized;
        ParamValue plain;
        double tolerance;
    };
    const Row toPlainRows[] = {
        {"Volume at half travel", volume, 0.5, 0.2, 1e-7},
        {"OutFCutFreq at half travel", cutFrequency, 0.5, 948.683, 1e-3},
        {"OutFCutFreq at the bottom", cutFrequency, 0.0, 300.0, 0.0},
        {"OutFCutFreq at the top", cutFrequency, 1.0, 3000.0, 1e-3},
    };
    for (const Row& row : toPlainRows) {
        SCOPED_TRACE(row.label);
        const HostParameter p = hostParameterFor(row.core);
        EXPECT_NEAR(p->toPlain(row.normalized), row.plain, row.tolerance);
    }

    const HostParameter v = hostParameterFor(volume);
    EXPECT_NEAR(v->toNormalized(0.26), 0.5569717, 5e-8);  // log2(13) / log2(100) as a float
    // The host's default is the core default run through the same conversion, and a new host
    // parameter starts at that default.
    EXPECT_EQ(v->getInfo().defaultNormalizedValue, v->toNormalized(0.26));
    EXPECT_EQ(v->getNormalized(), v->getInfo().defaultNormalizedValue);

    struct Limit {
        ParamValue plain;
        ParamValue normalized;
    };
    const HostParameter f = hostParameterFor(cutFrequency);
    // Plain values below the minimum clamp to 0 and values above the maximum clamp to 1. This
    // includes 0 and −1, where a logarithm of the value would be undefined.
    for (const Limit& limit :
         {Limit{299.0, 0.0}, Limit{-1.0, 0.0}, Limit{0.0, 0.0}, Limit{3000.5, 1.0}, Limit{1e6, 1.0}}) {
        EXPECT_EQ(f->toNormalized(limit.plain), limit.normalized) << "plain " << limit.plain;
    }
}

// The log and antilog tapers are mirror images: at half travel they reach about 0.875 and 0.125 of
// the −18..18 dB range. Their round trip is only approximate, hence the 2.5e-4 tolerance, and
// out-of-range values clamp as on the volt-octave taper.
TEST(HostParameters, LogShapesMatchTheCoreAtHalfTravel) {
    struct Row {
        ValueTaper taper;
        const char* className;
        double fractionAtHalf;
    };
    const Row rows[] = {{logTaper, "LogParameter", 0.875377}, {antiLogTaper, "AntiLogParameter", 0.124624}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.className);
        const PluginParameter core(5, "Shaped", "dB", kindDouble, -18.0, 18.0, 0.0, row.taper, 2);
        const HostParameter p = hostParameterFor(core);
        EXPECT_TRUE(p->isA(row.className));
        EXPECT_NEAR((p->toPlain(0.5) + 18.0) / 36.0, row.fractionAtHalf, 1e-6);
        EXPECT_NEAR(p->toNormalized(p->toPlain(0.5)), 0.5, 2.5e-4);
        EXPECT_NEAR(p->getInfo().defaultNormalizedValue, core.getNormalizedDefault(), 1e-6);
        EXPECT_EQ(p->toNormalized(-20.0), 0.0);
        EXPECT_EQ(p->toNormalized(20.0), 1.0);
    }
}

TEST(HostParameters, TextsShowThePlainValueAndParseNumbersOnly) {
    const HostParameter f = hostParameterFor(cutFrequency);
    EXPECT_EQ(display(*f, 0.5), "948.68");
    EXPECT_EQ(display(*f, 0.0), "300.00");

    struct Row {
        const char16_t* text;
        bool accepted;
        ParamValue plain;  // the parsed value's plain equivalent when accepted
    };
    const Row rows[] = {
        {u"1000", true, 1000.0}, {u"  808.5 Hz", true, 808.5}, {u"abc", false, 0.0},  {u"", false, 0.0},
        {u"Hz 808", false, 0.0}, {u"nan", false, 0.0},         {u"-inf", false, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "text of length " << std::u16string(row.text).size());
        ParamValue normalized = 0.25;
        EXPECT_EQ(f->fromString(reinterpret_cast<const TChar*>(row.text), normalized), row.accepted);
        if (row.accepted) EXPECT_NEAR(f->toPlain(normalized), row.plain, 1e-3);
        else EXPECT_EQ(normalized, 0.25) << "a refused text leaves the value alone";
    }
}

TEST(HostParameters, PeakParameterShowsLevelsReadOnly) {
    PluginParameter meterCore(200, "Peak", "", kindMeter, 0.0, 1.0, 0.0, linearTaper, 2);
    const HostParameter p = hostParameterFor(meterCore);
    EXPECT_TRUE(p->isA("PeakParameter"));
    EXPECT_EQ(p->getInfo().flags, ParameterInfo::kIsReadOnly);
    EXPECT_EQ(p->getInfo().defaultNormalizedValue, 0.5);
    EXPECT_EQ(p->getNormalized(), 0.0);

    struct Row {
        ParamValue normalized;
        std::u16string text;
    };
    const Row rows[] = {{0.0, u"-\u221E"}, {0.0001, u"-\u221E"}, {0.5, u"0.500"}, {1.0, u"1.000"}, {0.00015, u"0.000"}};
    for (const Row& row : rows) {
        String128 text{};
        p->toString(row.normalized, text);
        EXPECT_EQ(text16(text), row.text) << "normalised " << row.normalized;
    }
    ParamValue normalized = 0.3;
    EXPECT_FALSE(p->fromString(reinterpret_cast<const TChar*>(u"0.5"), normalized));
    EXPECT_EQ(normalized, 0.3);
}

// Every amp parameter keeps its id and title, gets an empty short title and sits in the root unit.
// Lists are automatable lists with `stepCount` equal to entries − 1 and show the same text as the
// core. Other kinds are continuous, with `stepCount` 0, the core's units and precision 2. The
// default tolerance scales with each range's width.
TEST(HostParameters, ClassChoiceForTheWholeTable) {
    struct Core : ParameterRegistry, AmpControls {
        Core() { declareAmpParameters(*this, *this); }
    } core;

    std::map<std::string, int> classCount;
    for (size_t i = 0; i < core.parameterCount(); ++i) {
        const PluginParameter& c = *core.parameterAt(i);
        SCOPED_TRACE(c.getName());
        const HostParameter h = hostParameterFor(c);
        const ParameterInfo& info = h->getInfo();
        ++classCount[h->isA()];
        EXPECT_EQ(info.id, c.getControlID());
        EXPECT_EQ(ascii(info.title), c.getName());
        EXPECT_EQ(ascii(info.shortTitle), "");
        EXPECT_EQ(info.unitId, kRootUnitId);
        if (c.getKind() == kindStringList) {
            EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
            EXPECT_EQ(info.stepCount, static_cast<int32>(c.getListEntryCount()) - 1);
            EXPECT_EQ(ascii(info.units), "");
            EXPECT_EQ(display(*h, h->toNormalized(c.getPlainValue())), c.getDisplayString());
        } else {
            EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate);
            EXPECT_EQ(info.stepCount, 0);
            EXPECT_EQ(ascii(info.units), c.getUnits());
            EXPECT_EQ(h->getPrecision(), 2);
        }
        // Every host parameter starts at, and resets to, the core's default (lists included).
        EXPECT_NEAR(h->toPlain(info.defaultNormalizedValue), c.getDefault(), 1e-6 * (c.getMax() - c.getMin()));
        EXPECT_EQ(h->getNormalized(), info.defaultNormalizedValue);
    }
    // These counts cover the whole table, so adding, removing or re-kinding a parameter changes
    // them.
    EXPECT_EQ(classCount["StringListParameter"], 27);
    EXPECT_EQ(classCount["VoltOctaveParameter"], 32);
    EXPECT_EQ(classCount["RangeParameter"], 44);
    EXPECT_EQ(classCount.size(), 3u);

    // Normalised 1.0 on a list selects its last entry. The GUI-size list is titled "Scale GUI",
    // and plain value 4.0 shows "Large".
    const HostParameter tone = hostParameterFor(*core.findParameter(controlID::m_uToneL));
    EXPECT_EQ(display(*tone, 1.0), "V9525");
    const HostParameter scale = hostParameterFor(*core.findParameter(controlID::SCALE_GUI_SIZE));
    EXPECT_EQ(ascii(scale->getInfo().title), "Scale GUI");
    EXPECT_EQ(display(*scale, scale->toNormalized(4.0)), "Large");
}

// The int kind forces precision 0. Normalised 0.3 over 0..10 gives plain 3, shown without a
// decimal point.
TEST(HostParameters, IntKindShowsNoDecimals) {
    const PluginParameter count(300, "Count", "x", kindInt, 0.0, 10.0, 3.0, linearTaper, 2);
    const HostParameter p = hostParameterFor(count);
    EXPECT_EQ(p->getPrecision(), 0);
    EXPECT_EQ(display(*p, 0.3), "3");
}

// With two presets, the program-change parameter has `stepCount` 1 and its plain value is the
// preset index, and the program list counts both presets. The root unit names the list's id as its
// program list. A registry without presets yields null for both factory functions.
TEST(HostParameters, PresetsAreOfferedAsProgramChangeAndProgramList) {
    struct Core : ParameterRegistry, AmpControls {
        Core() {
            declareAmpParameters(*this, *this);
            declareFactoryPreset(*this);
            addPreset(new PresetInfo(1, "Second"));
        }
    } core;

    const IPtr<StringListParameter> change(createPresetChangeParameter(core), false);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->getInfo().id, 1886548852u);
    EXPECT_EQ(ascii(change->getInfo().title), "MyPresets");
    EXPECT_EQ(change->getInfo().flags, ParameterInfo::kIsProgramChange);
    EXPECT_EQ(change->getInfo().stepCount, 1);
    EXPECT_EQ(display(*change, 0.0), "Factory Preset");
    EXPECT_EQ(display(*change, 1.0), "Second");
    EXPECT_EQ(change->toPlain(1.0), 1.0);

    const IPtr<ProgramList> list(createFactoryProgramList(core), false);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->getID(), 131075);
    EXPECT_EQ(ascii(list->getName()), "Factory Presets");
    EXPECT_EQ(list->getCount(), 2);
    String128 name{};
    EXPECT_EQ(list->getProgramName(1, name), kResultOk);
    EXPECT_EQ(ascii(name), "Second");

    const IPtr<Unit> root(createRootUnit(), false);
    EXPECT_EQ(root->getID(), kRootUnitId);
    EXPECT_EQ(root->getInfo().parentUnitId, kNoParentUnitId);
    EXPECT_EQ(root->getProgramListID(), list->getID());
    EXPECT_EQ(ascii(root->getName()), "Root");

    ParameterRegistry empty;
    EXPECT_EQ(createPresetChangeParameter(empty), nullptr);
    EXPECT_EQ(createFactoryProgramList(empty), nullptr);
}

}  // namespace
