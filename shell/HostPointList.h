// The values a host sends during one block, as a plug-in format receives them, for AutomationPoints.
#pragma once

#include <cstdint>

/// A block's host values, control by control: for each control the host sets or moves, that control's
/// points (frame offset in the block, normalised value) in time order. Each plug-in format lists its own
/// (the VST3 binding its parameter queues). Audio thread; nothing allocates.
class HostPointList {
public:
    /// How many controls have points in the block.
    virtual std::int32_t controlCount() const noexcept = 0;
    /// The id of the control at `control` (0 ... controlCount() - 1).
    virtual std::uint32_t controlID(std::int32_t control) const noexcept = 0;
    /// How many points the control at `control` has (0 when it cannot be read).
    virtual std::int32_t pointCount(std::int32_t control) const noexcept = 0;
    /// The point `index` of the control at `control`, as the host gives it; false when it cannot be read.
    virtual bool point(std::int32_t control, std::int32_t index, std::int32_t& offset,
                       double& normalized) const noexcept = 0;

protected:
    ~HostPointList() = default;
};
