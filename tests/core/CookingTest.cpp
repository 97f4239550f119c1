// Reset and cooking agree: reset re-designs every group through the cook functions, so a value set
// before a reset sounds exactly as the same value set after it, for every cooked control.
#include "tests/core/CoreRig.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace controlID;

constexpr double firstRate = 44100.0;  // the rate a core designs at before its first reset
constexpr double resetRate = 48000.0;

/// Every section on, so that every group is heard.
void switchEverythingOn(CoreRig& rig) {
    for (std::uint32_t id : {m_uLS1GCondOFFON, m_uLS2GCondOFFON, m_uPAGCondOFFON, m_uLS1GCondOFFONR, m_uLS2GCondOFFONR,
                             m_uPAGCondOFFONR, m_uOutFOFFON, m_uOutFCutOffOn, m_uOutFCutOffOnR})
        rig.set(id, 1.0);
}

/// A value of the row other than the one it holds.
double anotherValue(const AmpParameterRow& row, double current) {
    if (row.isList()) return current >= row.maximum ? 0.0 : current + 1.0;
    const double candidate = row.minimum + 0.3 * (row.maximum - row.minimum);
    return static_cast<float>(candidate) == static_cast<float>(current)
               ? row.minimum + 0.7 * (row.maximum - row.minimum)
               : candidate;
}

TEST(PluginCoreCooking, SettingThenResettingSoundsAsResettingThenSetting) {
    const auto input = toFloat(signals::guitarRiff(resetRate, 0.25, 0.5, 5));
    CoreRig plain(firstRate);
    switchEverythingOn(plain);
    plain.core->reset(ResetRecord{resetRate, 0});
    const StereoOutput unchanged = plain.run(input);

    std::set<CookGroup> groupsSeen;
    for (const AmpParameterRow& row : ampParameterRows) {
        const CookGroup group = row.core.group;
        if (!row.isBound() || group == CookGroup::none || group == CookGroup::page) continue;
        SCOPED_TRACE(row.name);
        groupsSeen.insert(group);

        CoreRig setFirst(firstRate);
        switchEverythingOn(setFirst);
        const double value = anotherValue(row, setFirst.core->findParameter(row.controlID)->getPlainValue());
        setFirst.set(row.controlID, value);
        setFirst.core->reset(ResetRecord{resetRate, 0});

        CoreRig resetFirst(firstRate);
        switchEverythingOn(resetFirst);
        resetFirst.core->reset(ResetRecord{resetRate, 0});
        resetFirst.set(row.controlID, value);

        const StereoOutput expected = resetFirst.run(input);
        const StereoOutput out = setFirst.run(input);
        EXPECT_TRUE(out.left == expected.left && out.right == expected.right);
        EXPECT_FALSE(expected.left == unchanged.left && expected.right == unchanged.right) << "the change is heard";
    }
    EXPECT_EQ(groupsSeen.size(), 9u) << "every cooked group has controls";
}

}  // namespace
