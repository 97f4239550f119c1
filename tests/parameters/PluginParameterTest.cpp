/*
 * Checks `PluginParameter` on its own. It covers parsing comma-separated lists, display text that
 * truncates to the set precision, bound variables written from the float-stored value, normalised
 * conversions with and without the taper, and what copies and assignment carry over. It also
 * checks attributes, which are stored by id and replaced in place.
 */
#include "parameters/PluginParameter.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Builds a linear parameter with id 7 and the given units, range, default, kind and precision.
PluginParameter continuous(std::string units, double minimum, double maximum, double defaultValue,
                           ParameterKind kind = kindDouble, uint32_t precision = 2) {
    return PluginParameter(7, "Control", std::move(units), kind, minimum, maximum, defaultValue, linearTaper,
                           precision);
}

// Lists split on every comma with no trimming, so a trailing comma or empty text yields an empty
// entry. The range is 0..entries − 1. The default is the index of the first exact, case-sensitive
// match, or 0 when nothing matches. A list reports "Units" as its units.
TEST(PluginParameter, StringListParsing) {
    struct Row {
        const char* listText;
        const char* defaultEntry;
        std::vector<std::string> entries;
        double defaultIndex;
    };
    const Row rows[] = {
        {"SWITCH OFF,SWITCH ON", "SWITCH ON", {"SWITCH OFF", "SWITCH ON"}, 1.0},
        {"Stereo,Left,Right,Swap", "Right", {"Stereo", "Left", "Right", "Swap"}, 2.0},
        {"Tiny,Small,", "Small", {"Tiny", "Small", ""}, 1.0},                     // trailing "," adds an entry
        {"", "", {""}, 0.0},                                                      // empty text: one empty entry
        {" a , b", " b", {" a ", " b"}, 1.0},                                     // blanks are kept
        {"SWITCH OFF,SWITCH ON", "switch on", {"SWITCH OFF", "SWITCH ON"}, 0.0},  // case matters
        {"A,B,C", "D", {"A", "B", "C"}, 0.0},                                     // unknown default: index 0
        {"A,B,A", "A", {"A", "B", "A"}, 0.0},                                     // the first match wins
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "\"" << row.listText << "\" default \"" << row.defaultEntry << "\"");
        const PluginParameter p(3, "List", row.listText, row.defaultEntry);
        EXPECT_EQ(p.getKind(), kindStringList);
        EXPECT_EQ(p.getListEntries(), row.entries);
        EXPECT_EQ(p.getListText(), row.listText);
        EXPECT_EQ(p.getMin(), 0.0);
        EXPECT_EQ(p.getMax(), static_cast<double>(row.entries.size() - 1));
        EXPECT_EQ(p.getDefault(), row.defaultIndex);
        EXPECT_EQ(p.getPlainValue(), row.defaultIndex);
        EXPECT_EQ(p.getUnits(), "Units");
    }
}

// An index past the end gives empty text, and lookup is case-sensitive, returning −1 when nothing
// matches.
TEST(PluginParameter, ListEntryLookups) {
    const PluginParameter p(3, "List", "GUITAR,BASS", "GUITAR");
    EXPECT_EQ(p.getListEntry(1), "BASS");
    EXPECT_EQ(p.getListEntry(2), "");
    EXPECT_EQ(p.findListEntry("BASS"), 1);
    EXPECT_EQ(p.findListEntry("bass"), -1);
}

// Digits are cut toward zero at the set precision, never rounded: 1052.949951 shows 1052.94. A
// blank always follows, then the units. A cut that leaves zero shows no minus sign. Infinity
// prints bare, without units. A list value is cut to an index, so 1.7 selects "B", and an index
// outside the list shows empty text.
TEST(PluginParameter, DisplayTextTruncatesAndKeepsTheBlankBeforeUnits) {
    struct Row {
        const char* label;
        PluginParameter parameter;
        double value;
        const char* text;
    };
    const Row rows[] = {
        {"no units", continuous("", 0.02, 2.0, 0.26), 0.26, "0.26 "},
        {"truncated, not rounded", continuous("Hz", 300, 3000, 1000), 1052.949951, "1052.94 Hz"},
        {"0.999999 stays below 1", continuous("", 0, 1, 0), 0.999999, "0.99 "},
        {"tiny negative shows no sign", continuous("dB", -18, 18, 0), -0.004, "0.00 dB"},
        {"float of -0.01 is below 10^-2", continuous("dB", -18, 18, 0), -0.01, "0.00 dB"},
        {"small negative past the limit", continuous("dB", -18, 18, 0), -0.011, "-0.01 dB"},
        {"negative", continuous("dB", -18, 18, 0), -4.39, "-4.39 dB"},
        {"precision 4", continuous("", 0, 1, 0, kindDouble, 4), 0.123456, "0.1234 "},
        {"precision beyond the six printed decimals", continuous("", 0, 1, 0, kindDouble, 8), 0.5, "0.50000000 "},
        {"int kind cuts before the point", continuous("", 0, 10, 0, kindInt), 3.7, "3 "},
        {"infinity passes unchanged", continuous("Hz", 0, 1, 0), infinity, "inf"},
        {"minus infinity passes unchanged", continuous("Hz", 0, 1, 0), -infinity, "-inf"},
        {"list entry", PluginParameter(1, "L", "SWITCH OFF,SWITCH ON", ""), 1.0, "SWITCH ON"},
        {"list value between entries", PluginParameter(1, "L", "A,B,C", ""), 1.7, "B"},
        {"list index past the end", PluginParameter(1, "L", "A,B", ""), 2.0, ""},
        {"negative list index", PluginParameter(1, "L", "A,B", ""), -1.0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        PluginParameter p(row.parameter);
        p.setPlainValue(row.value);
        EXPECT_EQ(p.getDisplayString(), row.text);
    }
}

// Binding writes the current value at once. Afterwards each variable receives the float-rounded
// value. The int variable cuts toward zero and is capped at the int32 maximum for 1e12. `pf` and
// `pi` are copied before any binding, so each holds its own unbound copy.
TEST(PluginParameter, BoundVariablesReceiveTheStoredFloat) {
    struct Row {
        double stored;
        double asDouble;
        float asFloat;
        int32_t asInt;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {
        {0.26, 0.259999990463256836, 0.26f, 0},
        {1052.949951, 1052.949951171875, 1052.949951f, 1052},
        {1.7, static_cast<double>(1.7f), 1.7f, 1},
        {-1.7, static_cast<double>(-1.7f), -1.7f, -1},  // toward zero
        {1e12, static_cast<double>(1e12f), 1e12f, std::numeric_limits<int32_t>::max()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "stored " << row.stored);
        PluginParameter p = continuous("", -1e13, 1e13, 0.0);
        std::atomic<double> d{-1.0};
        std::atomic<float> f{-1.0f};
        std::atomic<int32_t> i{-1};
        PluginParameter pf(p), pi(p);
        p.bindVariable(&d);
        pf.bindVariable(&f);
        pi.bindVariable(&i);
        EXPECT_EQ(d.load(), 0.0) << "binding writes the current value at once";
        for (PluginParameter* each : {&p, &pf, &pi}) {
            each->setPlainValue(row.stored);
            EXPECT_TRUE(each->writeBoundVariable());
        }
        EXPECT_EQ(d.load(), row.asDouble);
        EXPECT_EQ(f.load(), row.asFloat);
        EXPECT_EQ(i.load(), row.asInt);
    }

    PluginParameter p = continuous("", 0, 1, 0.5);
    std::atomic<int32_t> i{7};
    p.bindVariable(&i);
    p.setPlainValue(nan);
    p.writeBoundVariable();
    // NaN becomes 0 in an int variable, and an unbound parameter reports false from
    // `writeBoundVariable`.
    EXPECT_EQ(i.load(), 0) << "NaN must not reach an int member as an undefined conversion";

    const PluginParameter unbound = continuous("", 0, 1, 0.5);
    EXPECT_FALSE(unbound.writeBoundVariable());
}

// With the taper, normalised 0.5 gives the geometric mean, about 948.68. Without it the mapping is
// linear: 300 + 0.5 × 2700 = 1650. Reading back without the taper applies the linear formula to
// the float-stored 948.68. The default's normalised form follows the taper: log10(1000/300) /
// log10(3000/300).
TEST(PluginParameter, NormalisedValuesFollowTheTaperOnlyWhenAsked) {
    PluginParameter p(1, "Freq", "Hz", kindDouble, 300.0, 3000.0, 1000.0, voltOctaveTaper, 2);
    EXPECT_NEAR(p.setNormalizedValue(0.5, true), 948.6832980505138, 1e-9);
    EXPECT_NEAR(p.getNormalizedValue(true), 0.5, 1e-7);
    EXPECT_NEAR(p.getNormalizedValue(false), (948.68329f - 300.0) / 2700.0, 1e-7);
    EXPECT_EQ(p.setNormalizedValue(0.5, false), 1650.0);
    EXPECT_NEAR(p.getNormalizedDefault(), 0.5228787452803376, 1e-12);  // log10(1000 / 300)
}

// Both copy construction and assignment carry id, name, units, taper, default and current value.
// They drop attributes, list entries and the cleared sample-accurate flag, which returns to true.
// A copy constructed new has no binding.
TEST(PluginParameter, CopiesCarryTheDeclarationButNotTheLinks) {
    PluginParameter original(9, "OutFCutFreq", "Hz", kindDouble, 300, 3000, 1052.949951, voltOctaveTaper, 2);
    std::atomic<double> bound{0.0};
    original.bindVariable(&bound);
    original.addAttribute(ParameterAttribute::fromUnsigned(6, 0x80000000u));
    original.setSampleAccurate(false);
    original.setPlainValue(808.0);

    PluginParameter assigned(1, "Other", "X,Y", "Y");
    std::atomic<int32_t> assignedBound{0};
    assigned.bindVariable(&assignedBound);
    assigned = original;

    for (PluginParameter* copy : {new PluginParameter(original), &assigned}) {
        EXPECT_EQ(copy->getControlID(), 9u);
        EXPECT_EQ(copy->getName(), "OutFCutFreq");
        EXPECT_EQ(copy->getUnits(), "Hz");
        EXPECT_EQ(copy->getTaper(), voltOctaveTaper);
        EXPECT_EQ(copy->getDefault(), 1052.949951);
        EXPECT_EQ(copy->getPlainValue(), 808.0);
        EXPECT_TRUE(copy->isSampleAccurate());
        EXPECT_EQ(copy->attributeCount(), 0u);
        EXPECT_EQ(copy->getListEntryCount(), 0u);
        if (copy != &assigned) {
            EXPECT_FALSE(copy->hasBoundVariable());
            delete copy;
        }
    }
    // Assignment leaves the target's own binding alone and never writes through the original's.
    bound.store(1.0);
    // `assigned` keeps its own int binding, which receives 808, while the original's bound double
    // stays at the 1.0 written just before.
    assigned.writeBoundVariable();
    EXPECT_EQ(bound.load(), 1.0);
    EXPECT_EQ(assignedBound.load(), 808);
}

// `addAttribute` returns the attribute count. A second attribute with id 6 replaces the first
// without raising the count. An unsigned attribute keeps bytes 4 to 7 at zero, and an id never
// added gives null.
TEST(PluginParameter, AttributesAreKeptByIdAndCounted) {
    PluginParameter p;
    EXPECT_EQ(p.addAttribute(ParameterAttribute::fromUnsigned(6, 1073741825u)), 1u);
    EXPECT_EQ(p.addAttribute(ParameterAttribute::fromUnsigned(2, 5u)), 2u);
    EXPECT_EQ(p.addAttribute(ParameterAttribute::fromUnsigned(6, 805306368u)), 2u);
    ASSERT_NE(p.getAttribute(6), nullptr);
    EXPECT_EQ(p.getAttribute(6)->unsignedValue(), 805306368u);
    const ParameterAttribute* a = p.getAttribute(6);
    for (int byte = 4; byte < 8; ++byte) EXPECT_EQ(a->value[byte], 0) << "byte " << byte;
    EXPECT_EQ(p.getAttribute(3), nullptr);
}

}  // namespace
