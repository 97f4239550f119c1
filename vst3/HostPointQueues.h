// A block's parameter queues as the host point list the shared value delivery reads.
#pragma once

#include "shell/HostPointList.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace Steinberg::Vst::Shell {

/// Lists the points of a block's parameter queues, a control per queue (audio thread); a null
/// changes object lists none.
class HostPointQueues final : public HostPointList {
public:
    explicit HostPointQueues(IParameterChanges* blockChanges) : changes(blockChanges) {}

    std::int32_t controlCount() const noexcept override;
    std::uint32_t controlID(std::int32_t control) const noexcept override;
    std::int32_t pointCount(std::int32_t control) const noexcept override;
    bool point(std::int32_t control, std::int32_t index, std::int32_t& offset,
               double& normalized) const noexcept override;

private:
    IParameterChanges* changes;
};

}  // namespace Steinberg::Vst::Shell
