/*
 * Turns the host's points into one list for the block, sorted by frame. `prepare` sizes two per-id
 * stamp tables. Each `gather` bumps the `block` counter and rebuilds the list, noting each taken
 * control's last normalised value. `stepPoints` then hands the list out step by step, and
 * `storeLastValues` writes the noted values after the block. Because stamps are compared with the
 * counter, the tables never need clearing between blocks.
 */
#include "shell/AutomationPoints.h"

#include <algorithm>
#include <cmath>

void AutomationPoints::prepare(const ParameterRegistry& registry) {
    std::uint32_t highest = 0;
    for (const PluginParameter* parameter : registry.allParameters())
        highest = std::max(highest, parameter->getControlID());
    // Both tables are indexed by control id, hence highest + 1 entries. All stamps start at 0,
    // which never equals a block number after the first gather (the counter is then 2), so nothing
    // counts as moving or taken yet.
    lastPointBlock.assign(static_cast<std::size_t>(highest) + 1, 0);
    takenBlock.assign(static_cast<std::size_t>(highest) + 1, 0);
    count = 0;
    stepCursor = 0;
    droppedPoints = false;
    takenCount = 0;
}

// Only the last entry is checked for a merge, which works because one control's points are added
// one after another with rising offsets.
void AutomationPoints::add(std::uint32_t id, std::uint32_t offset, double plain) noexcept {
    // a later point of a control at the same frame replaces the earlier one
    if (count > 0 && pointList[count - 1].id == id && pointList[count - 1].offset == offset)
        pointList[count - 1].plain = plain;
    else if (count < capacity) pointList[count++] = ParameterPoint{id, offset, plain};
    else droppedPoints = true;
}

void AutomationPoints::gather(const HostPointList& hostPoints, const ParameterRegistry& registry,
                              std::uint32_t frameCount) noexcept {
    ++block;
    count = 0;
    stepCursor = 0;
    droppedPoints = false;
    takenCount = 0;
    // With no frames there is no valid offset range (0 .. frameCount - 1 would be empty), so
    // nothing is gathered or taken.
    if (frameCount == 0) return;
    const std::int32_t controlCount = hostPoints.controlCount();
    for (std::int32_t c = 0; c < controlCount; ++c) {
        const std::int32_t points = hostPoints.pointCount(c);
        if (points <= 0) continue;
        const std::uint32_t id = hostPoints.controlID(c);
        if (id >= lastPointBlock.size()) continue;
        PluginParameter* parameter = registry.findParameter(id);
        if (!parameter || parameter->isOutput() || points <= 0) continue;
        // For example, points in block 7 and again in block 8: the stamp 7 plus 1 equals 8, so the
        // control is moving. The stamp is updated even when the control is skipped below for want
        // of room.
        const bool wasMoving = lastPointBlock[id] + 1 == block;
        lastPointBlock[id] = block;
        // Once 512 controls are taken, further ones are skipped entirely; `taken` then answers
        // false for them, leaving their value to the caller.
        if (takenCount == takenList.size()) continue;

        // a list, a switch and a lone point of a control at rest step at their frames
        const bool stepped = parameter->getKind() == kindStringList || (points < 2 && !wasMoving);
        double before = parameter->getNormalizedValue(true);  // where the line starts
        std::uint32_t from = 0;
        bool any = false;
        for (std::int32_t p = 0; p < points; ++p) {
            std::int32_t offset = 0;
            double value = 0.0;
            if (!hostPoints.point(c, p, offset, value) || !std::isfinite(value)) continue;
            value = std::clamp(value, 0.0, 1.0);
            const auto at = static_cast<std::uint32_t>(
                std::clamp<std::int32_t>(offset, 0, static_cast<std::int32_t>(frameCount) - 1));
            if (!stepped && at > from) {
                // points on the line from (from, before) to (at, value), every gridFrames frames
                for (std::uint32_t g = any ? (from / gridFrames + 1) * gridFrames : 0; g < at; g += gridFrames) {
                    const double t = static_cast<double>(g - from) / static_cast<double>(at - from);
                    add(id, g, parameter->plainOf(before + (value - before) * t, true));
                }
            }
            add(id, at, parameter->plainOf(value, true));
            before = value;
            from = std::max(from, at);
            any = true;
        }
        // Every point was refused or non-finite, so nothing is stored, though the stamp still
        // marks the control as moving.
        if (!any) continue;
        takenBlock[id] = block;
        takenList[takenCount++] = Taken{parameter, before};
    }
    // by offset, then id (a control has one point per frame at most)
    std::sort(pointList.begin(), pointList.begin() + count, [](const ParameterPoint& a, const ParameterPoint& b) {
        return a.offset < b.offset || (a.offset == b.offset && a.id < b.id);
    });
}

bool AutomationPoints::taken(std::uint32_t id) const noexcept {
    return id < takenBlock.size() && takenBlock[id] == block;
}

bool AutomationPoints::storeLastValues() noexcept {
    for (std::size_t i = 0; i < takenCount; ++i)
        takenList[i].parameter->setNormalizedValue(takenList[i].normalized, true);
    const bool any = takenCount > 0;
    // Clearing the count means a second call stores nothing until the next gather.
    takenCount = 0;
    return any;
}

// Calls must come with rising `first`: points before `first` are passed over and never handed out.
// Offsets are rebased in place, so the list no longer holds block offsets afterwards. For example,
// with first 256 and end 512, a point at 300 comes out at 44.
const ParameterPoint* AutomationPoints::stepPoints(std::uint32_t first, std::uint32_t end,
                                                   std::uint32_t& stepCount) noexcept {
    while (stepCursor < count && pointList[stepCursor].offset < first) ++stepCursor;
    const std::uint32_t begin = stepCursor;
    for (; stepCursor < count && pointList[stepCursor].offset < end; ++stepCursor)
        pointList[stepCursor].offset -= first;
    stepCount = stepCursor - begin;
    return pointList.data() + begin;
}
