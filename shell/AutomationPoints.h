// The points of the controls a host sets or moves during a block, for the core to apply sample by sample.
#pragma once

#include "parameters/ParameterRegistry.h"
#include "shell/HostPointList.h"
#include "shell/PluginRecords.h"

#include <array>
#include <cstdint>
#include <vector>

/// Turns a block's host values (HostPointList: each control's points) into ParameterPoints, so every
/// value a host sends takes effect at its own frame. A control is "moving" when it has more than one
/// point or its parameter had points in the block before: a moving continuous control gets, besides
/// its own points, a point every `gridFrames` frames on the straight line between them (from the
/// value before its first point), so its designs follow the host's line in small steps. A lone point
/// of a control at rest (a host setting a value: its own control, a preset it recalls, a single
/// automation point) is a step at its frame, as are all points of a list or a switch. Each control's
/// last value is stored after the block, so nothing stored runs ahead of the points.
class AutomationPoints {
public:
    /// Spacing of the points added between a moving continuous control's own points: fine enough that a
    /// filter swept through its range leaves no audible sidebands of its design steps.
    static constexpr std::uint32_t gridFrames = 16;
    /// Most points per block (further ones of a block are dropped: their control's last value is
    /// stored after the block and bound before the next): room for 64 controls moving through a
    /// block of 4096 frames.
    static constexpr std::size_t capacity = 64 * 4096 / gridFrames;

    /// Processing stopped: sized for the registry's control ids.
    void prepare(const ParameterRegistry& registry);
    /// Audio thread: the block's points, sorted by offset.
    void gather(const HostPointList& hostPoints, const ParameterRegistry& registry, std::uint32_t frameCount) noexcept;
    /// Audio thread: whether the last gather took the points of `id` (its value is then stored by
    /// storeLastValues; a control not taken is for the caller to store).
    bool taken(std::uint32_t id) const noexcept;
    /// Audio thread: whether the last gather dropped points for want of room.
    bool dropped() const noexcept { return droppedPoints; }
    /// Audio thread, after the block: each taken control stores its last value; true when any did.
    bool storeLastValues() noexcept;
    /// The points of the last gather.
    const ParameterPoint* points() const noexcept { return pointList.data(); }
    std::uint32_t pointCount() const noexcept { return count; }
    /// Audio thread: for a block run in consecutive steps, the points of frames first ... end - 1
    /// with offsets made relative to `first` (in `stepCount`); each step's points are handed out once.
    const ParameterPoint* stepPoints(std::uint32_t first, std::uint32_t end, std::uint32_t& stepCount) noexcept;

private:
    void add(std::uint32_t id, std::uint32_t offset, double plain) noexcept;

    struct Taken {
        PluginParameter* parameter = nullptr;
        double normalized = 0.0;
    };
    std::array<ParameterPoint, capacity> pointList{};
    std::uint32_t count = 0;
    std::uint32_t stepCursor = 0;
    bool droppedPoints = false;
    std::array<Taken, 512> takenList{};
    std::size_t takenCount = 0;
    std::vector<std::uint64_t> lastPointBlock;  ///< by control id: the block number of its last points
    std::vector<std::uint64_t> takenBlock;      ///< by control id: the block its points were last taken
    std::uint64_t block = 1;
};
