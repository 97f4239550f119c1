/*
 * Presents the host's IParameterChanges for one block as a list of controls. A control's index is
 * the queue index, its ID is the queue's parameter ID and its points are the queue's sample-offset
 * and normalized-value pairs. Each accessor answers 0, kNoParamId or false when the changes object
 * or the queue is null.
 */
#include "vst3/HostPointQueues.h"

namespace Steinberg::Vst::Shell {

std::int32_t HostPointQueues::controlCount() const noexcept { return changes ? changes->getParameterCount() : 0; }

std::uint32_t HostPointQueues::controlID(std::int32_t control) const noexcept {
    IParamValueQueue* queue = changes ? changes->getParameterData(control) : nullptr;
    return queue ? queue->getParameterId() : kNoParamId;
}

std::int32_t HostPointQueues::pointCount(std::int32_t control) const noexcept {
    IParamValueQueue* queue = changes ? changes->getParameterData(control) : nullptr;
    return queue ? queue->getPointCount() : 0;
}

bool HostPointQueues::point(std::int32_t control, std::int32_t index, std::int32_t& offset,
                            double& normalized) const noexcept {
    IParamValueQueue* queue = changes ? changes->getParameterData(control) : nullptr;
    if (!queue) return false;
    int32 sampleOffset = 0;
    ParamValue value = 0.0;
    // On a failed getPoint, offset and normalized keep whatever the caller had in them.
    if (queue->getPoint(index, sampleOffset, value) != kResultTrue) return false;
    offset = sampleOffset;
    normalized = value;
    return true;
}

}  // namespace Steinberg::Vst::Shell
