// The points of the controls a host moves during a block, for the core to apply sample by sample.
#pragma once

#include "parameters/ParameterRegistry.h"
#include "shell/PluginRecords.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <array>
#include <cstdint>
#include <vector>

/// Turns a block's parameter queues into ParameterPoints. A queue is "moving" when it holds more
/// than one point or its parameter had points in the block before; a lone point (a host setting a
/// value) is not, and takes the old way: stored at once and applied by the core's refresh. A moving
/// continuous control gets, besides its own points, a point every `gridFrames` frames on the straight
/// line between them (from the value before its first point), so its designs follow the host's line
/// in small steps; a list or a switch gets its own points only. A moving control's value is stored
/// after the block, so the refresh never runs ahead of the points.
class AutomationPoints {
public:
    /// Spacing of the points added between a moving continuous control's own points.
    static constexpr std::uint32_t gridFrames = 64;
    /// Most points per block (further ones of a block are dropped: their values arrive with the refresh).
    static constexpr std::size_t capacity = 4096;

    /// Processing stopped: sized for the registry's control ids.
    void prepare(const ParameterRegistry& registry);
    /// Audio thread: the block's points of moving controls, sorted by offset.
    void gather(Steinberg::Vst::IParameterChanges* changes, const ParameterRegistry& registry,
                std::uint32_t frameCount) noexcept;
    /// Audio thread: whether the queue of `id` was taken as moving by the last gather.
    bool moving(std::uint32_t id) const noexcept;
    /// Audio thread, after the block: each moving control stores its last value.
    void storeMoved() noexcept;
    /// The points of the last gather.
    const ParameterPoint* points() const noexcept { return pointList.data(); }
    std::uint32_t pointCount() const noexcept { return count; }

private:
    void add(std::uint32_t id, std::uint32_t offset, double plain) noexcept;

    struct Moved {
        PluginParameter* parameter = nullptr;
        double normalized = 0.0;
    };
    std::array<ParameterPoint, capacity> pointList{};
    std::uint32_t count = 0;
    std::array<Moved, 512> moved{};
    std::size_t movedCount = 0;
    std::vector<std::uint64_t> lastPointBlock;  ///< by control id: the block number of its last points
    std::vector<std::uint64_t> movingBlock;     ///< by control id: the block it was last taken as moving
    std::uint64_t block = 1;
};
