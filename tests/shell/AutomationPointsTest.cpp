// The points a block's host values become: a lone value at its own frame, a moving control's
// line in grid steps, a list's steps, the stored values after the block, and a bypass fade's steps.
#include "shell/AutomationPoints.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

/// A block's host values as a plug-in format lists them: the controls in the order first given, each
/// with its points in the order given.
class PointTable final : public HostPointList {
public:
    void add(std::uint32_t id, std::int32_t offset, double normalized) {
        for (Control& control : controls) {
            if (control.id != id) continue;
            control.points.emplace_back(offset, normalized);
            return;
        }
        controls.push_back({id, {{offset, normalized}}});
    }

    std::int32_t controlCount() const noexcept override { return static_cast<std::int32_t>(controls.size()); }
    std::uint32_t controlID(std::int32_t control) const noexcept override { return at(control).id; }
    std::int32_t pointCount(std::int32_t control) const noexcept override {
        return static_cast<std::int32_t>(at(control).points.size());
    }
    bool point(std::int32_t control, std::int32_t index, std::int32_t& offset,
               double& normalized) const noexcept override {
        std::tie(offset, normalized) = at(control).points[static_cast<std::size_t>(index)];
        return true;
    }

private:
    struct Control {
        std::uint32_t id;
        std::vector<std::pair<std::int32_t, double>> points;
    };
    const Control& at(std::int32_t control) const { return controls[static_cast<std::size_t>(control)]; }
    std::vector<Control> controls;
};

constexpr std::uint32_t knobID = 1;  ///< continuous, 0 ... 10 linear, default 0
constexpr std::uint32_t listID = 2;  ///< four entries, default the first

class Registry : public ParameterRegistry {
public:
    Registry() {
        addParameter(new PluginParameter(knobID, "Knob", "", kindDouble, 0.0, 10.0, 0.0, linearTaper, 2));
        addParameter(new PluginParameter(listID, "List", "A,B,C,D", "A"));
        buildParameterArrays();
    }
};

std::string describe(const AutomationPoints& automation) {
    std::string text;
    for (std::uint32_t i = 0; i < automation.pointCount(); ++i) {
        const ParameterPoint& point = automation.points()[i];
        text += (text.empty() ? "" : " ") + std::to_string(point.id) + "@" + std::to_string(point.offset) + "=" +
                std::to_string(static_cast<int>(point.plain * 10.0 + 0.5));
    }
    return text;
}

TEST(AutomationPoints, EveryQueueBecomesPointsAtItsFrames) {
    // Points are written id@offset=plain*10. Each row is one block of 256 frames after the one before.
    struct Row {
        const char* name;
        std::vector<std::tuple<std::uint32_t, std::int32_t, double>> queue;  ///< id, offset, normalised
        const char* points;
        double knobAfter;  ///< the knob's stored plain value after the block
    };
    const Row rows[] = {
        {"a lone point of a control at rest is a step at its frame", {{knobID, 100, 0.5}}, "1@100=50", 5.0},
        {"a control moving on from the block before follows the line from its value; a list steps",
         {{knobID, 128, 0.7}, {listID, 10, 1.0}, {listID, 200, 1.0 / 3.0}},
         "1@0=50 2@10=30 1@16=53 1@32=55 1@48=58 1@64=60 1@80=63 1@96=65 1@112=67 1@128=70 2@200=10",
         7.0},
        {"a block without points ends the move", {}, "", 7.0},
        {"two points of a control at rest: the line from the value before, then between them",
         {{knobID, 64, 0.3}, {knobID, 192, 0.1}},
         "1@0=70 1@16=60 1@32=50 1@48=40 1@64=30 1@80=27 1@96=25 1@112=23 1@128=20 1@144=18 1@160=15 1@176=13 "
         "1@192=10",
         1.0},
    };
    Registry registry;
    AutomationPoints automation;
    automation.prepare(registry);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PointTable hostPoints;
        for (const auto& [id, offset, value] : row.queue) hostPoints.add(id, offset, value);
        automation.gather(hostPoints, registry, 256);
        EXPECT_EQ(describe(automation), row.points);
        for (const auto& [id, offset, value] : row.queue) EXPECT_TRUE(automation.taken(id));
        automation.storeLastValues();
        EXPECT_DOUBLE_EQ(registry.findParameter(knobID)->getPlainValue(), static_cast<float>(row.knobAfter));
    }
}

TEST(AutomationPoints, StepsOfABlockGetTheirOwnPointsWithOffsetsFromTheirStart) {
    Registry registry;
    AutomationPoints automation;
    automation.prepare(registry);
    PointTable hostPoints;
    hostPoints.add(listID, 5, 1.0);
    hostPoints.add(knobID, 40, 0.2);
    hostPoints.add(knobID, 100, 0.4);
    automation.gather(hostPoints, registry, 128);
    std::uint32_t count = 0;
    // a first step the caller skips, then two it runs
    const ParameterPoint* points = automation.stepPoints(32, 64, count);
    ASSERT_EQ(count, 3u);  // the grid point at 32, the host's at 40, the grid point at 48
    EXPECT_EQ(points[1].id, knobID);
    EXPECT_EQ(points[0].offset, 0u);
    EXPECT_EQ(points[1].offset, 40u - 32u);
    EXPECT_EQ(points[2].offset, 48u - 32u);
    points = automation.stepPoints(64, 128, count);
    ASSERT_EQ(count, 4u);  // the grid points at 64, 80 and 96 and the host's at 100
    EXPECT_EQ(points[0].offset, 0u);
    EXPECT_EQ(points[2].offset, 96u - 64u);
    EXPECT_EQ(points[3].offset, 100u - 64u);
}

}  // namespace
