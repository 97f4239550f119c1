// The output's soft ceiling: the last step on the samples the core hands the host. Below the knee it
// changes nothing, so ordinary levels render as they did without it.
#include "core/PluginCore.h"

#include "dsp/OutputLimit.h"

#include <algorithm>

namespace {

OutputLimit limitOf(const std::atomic<std::int32_t>& entry) noexcept {
    OutputLimit limit;
    limit.select(entry.load(std::memory_order_relaxed));
    return limit;
}

}  // namespace

void PluginCore::limitOutput(FrameRecord& frame) noexcept {
    const OutputLimit limit = limitOf(m_uOutputLimit);
    if (!limit.active()) return;
    for (std::uint32_t c = 0; c < frame.outputChannelCount && c < 2; ++c)
        frame.outputFrame[c] = limit.apply(frame.outputFrame[c]);
}

void PluginCore::limitOutput(const BufferRecord& buffer, std::uint32_t written, std::uint32_t first,
                             int count) noexcept {
    const OutputLimit limit = limitOf(m_uOutputLimit);
    const std::uint32_t channels = std::min({written, buffer.outputChannelCount, 2u});
    for (std::uint32_t c = 0; c < channels; ++c) limit.process(buffer.outputs[c] + first, count);
}
