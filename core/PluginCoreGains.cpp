// The gains that glide: Volume, Trim, the three pushes, the tone gain and DirtyKnob of each side.
#include "core/PluginCore.h"

#include <algorithm>

// Fills each side's table with the variables behind its seven gliding gains. It then maps every
// handled control ID whose double member is one of those variables to a flat index, side *
// rampedGainCount + gain. settleGain uses that index to find a ramp from a control ID alone.
void PluginCore::bindGainRamps() {
    for (int side = 0; side < 2; ++side) {
        std::array<const DoubleVariable*, rampedGainCount>& variables = gainVariables[side];
        variables[volumeGain] = side == 0 ? &m_dVolume : &m_dVolumeR;
        variables[trimGain] = control(side, AmpRole::trim).value;
        variables[stage1PushGain] = control(side, AmpRole::push, 0).value;
        variables[stage2PushGain] = control(side, AmpRole::push, 1).value;
        variables[powerPushGain] = control(side, AmpRole::push, 2).value;
        variables[toneGain] = side == 0 ? &m_dToneGainL : &m_dToneGainR;
        variables[dirtGain] = control(side, AmpRole::dirt).value;
    }
    // -1 marks a control with no ramp; settleGain returns early on it.
    rampedGainOf.fill(-1);
    for (const AmpParameterRow& row : ampParameterRows) {
        // Rows with no double member are skipped, as are rows whose ID lies past the table,
        // because rampedGainOf is indexed by control ID only up to highestHandledID.
        if (!row.doubleMember || row.controlID > highestHandledID) continue;
        for (int side = 0; side < 2; ++side)
            for (std::size_t gain = 0; gain < rampedGainCount; ++gain)
                if (gainVariables[side][gain] == &(this->*row.doubleMember))
                    rampedGainOf[row.controlID] = side * static_cast<int>(rampedGainCount) + static_cast<int>(gain);
    }
    // The ramps snap to the freshly bound values, so nothing glides from whatever the ramps held
    // before.
    aimGains(true);
}

void PluginCore::settleGain(std::uint32_t id) noexcept {
    // A control without a ramp, or beyond the table, leaves every ramp as it is.
    if (id > highestHandledID || rampedGainOf[id] < 0) return;
    // Division and remainder undo the flat index. For example, index rampedGainCount + 2 is side
    // 1, gain 2 (stage1PushGain).
    const auto side = static_cast<std::size_t>(rampedGainOf[id]) / rampedGainCount;
    const auto gain = static_cast<std::size_t>(rampedGainOf[id]) % rampedGainCount;
    gainRamps[side][gain].settle(gainVariables[side][gain]->load(std::memory_order_relaxed));
}

void PluginCore::aimGains(bool snap) noexcept {
    for (int side = 0; side < 2; ++side)
        for (std::size_t gain = 0; gain < rampedGainCount; ++gain) {
            const double value = gainVariables[side][gain]->load(std::memory_order_relaxed);
            // A snap puts the ramp on the value at once; otherwise it glides there over rampFrames
            // host frames.
            if (snap) gainRamps[side][gain].snap(value);
            else gainRamps[side][gain].aim(value, rampFrames);
        }
}

bool PluginCore::gainsMoving() const noexcept {
    for (const SideGainRamps& ramps : gainRamps)
        for (const GainRamp& ramp : ramps)
            if (ramp.moving()) return true;
    return false;
}

void PluginCore::stepGains() noexcept {
    for (int side = 0; side < 2; ++side) {
        SideGainRamps& ramps = gainRamps[side];
        // The scales cookDirt and cookPowerPush derive, by the same arithmetic, on each sample of a
        // ramp; its last sample leaves them as those cooks leave them for the target.
        const bool dirtMoves = ramps[dirtGain].moving();
        // Moving is read before the advance. A ramp whose last step lands on its target in this
        // advance still gets its scales derived from that final value.
        const bool powerPushMoves = ramps[powerPushGain].moving();
        for (GainRamp& ramp : ramps) ramp.advance();
        if (dirtMoves) sides[side].setDirt(ramps[dirtGain].current());
        if (powerPushMoves) sides[side].setPowerPush(ramps[powerPushGain].current());
    }
}

// Only the five gains applied inside the sides count here. Volume and tone are applied afterwards
// from outputGains, so they never force per-frame side tracks.
bool PluginCore::sideGainsMoving() const noexcept {
    for (const SideGainRamps& ramps : gainRamps)
        for (const RampedGain gain : {trimGain, stage1PushGain, stage2PushGain, powerPushGain, dirtGain})
            if (ramps[gain].moving()) return true;
    return false;
}

void PluginCore::trackGains(std::uint32_t first, int count, bool sidesMove, const ParameterPoint* points,
                            std::uint32_t pointCount) noexcept {
    // The point cursor persists across frames. Points must come sorted by offset, and any point at
    // or before the first frame is applied before frame 0's step.
    std::uint32_t point = 0;
    for (int i = 0; i < count; ++i) {
        // a gain's point at this frame aims its ramp before the frame's step, as the frame driver has it
        for (; point < pointCount && points[point].offset <= first + static_cast<std::uint32_t>(i); ++point)
            applyParameterPoint(points[point]);
        stepGains();
        for (int side = 0; side < 2; ++side) {
            const SideGainRamps& ramps = gainRamps[side];
            const AmpSide& amp = sides[side];
            // Rows 0–1 hold volume, 2–3 tone and 4–5 each side's outputScale, all indexed by the
            // frame within the chunk.
            outputGains[side][i] = ramps[volumeGain].current();
            outputGains[2 + side][i] = ramps[toneGain].current();
            outputGains[4 + side][i] = amp.outputScale;
            if (!sidesMove) continue;
            auto& tracks = sideGainTracks[side];
            tracks[0][i] = ramps[trimGain].current();
            tracks[1][i] = ramps[stage1PushGain].current();
            tracks[2][i] = ramps[stage2PushGain].current();
            tracks[3][i] = ramps[powerPushGain].current();
            tracks[4][i] = amp.negativeScale;
            tracks[5][i] = amp.powerOutputScale;
        }
    }
    // These flags tell the consumers the arrays hold this chunk. sideTracks is rebuilt only when
    // the side gains moved.
    outputGainsTracked = true;
    sideGainsTracked = sidesMove;
    if (!sidesMove) return;
    for (int side = 0; side < 2; ++side) {
        auto& tracks = sideGainTracks[side];
        sideTracks[side] = {tracks[0].data(), tracks[1].data(), tracks[2].data(),
                            tracks[3].data(), tracks[4].data(), tracks[5].data()};
    }
}

void PluginCore::applyParameterPoint(const ParameterPoint& point) {
    // The base applies the point's value first, so aimGains reads the new target. Right after a
    // reset the ramps snap instead of gliding.
    PluginBase::applyParameterPoint(point);
    aimGains(freshAfterReset);
}

void PluginCore::processMovingChunk(const BufferRecord& buffer, std::uint32_t first, int count) noexcept {
    // The one-sample buffers are reused for every frame. The side-chain buffer serves as both
    // input and output.
    float input[2] = {0.0f, 0.0f};
    float output[2] = {0.0f, 0.0f};
    float sideChain[2] = {0.0f, 0.0f};
    FrameRecord frame;
    frame.inputFrame = input;
    frame.outputFrame = output;
    frame.sideChainInputFrame = sideChain;
    frame.sideChainOutputFrame = sideChain;
    frame.inputFormat = buffer.inputFormat;
    frame.outputFormat = buffer.outputFormat;
    // At most two channels are copied, because the frame buffers hold two samples.
    const std::uint32_t inputs = std::min(buffer.inputChannelCount, 2u);
    const std::uint32_t outputs = std::min(buffer.outputChannelCount, 2u);
    frame.inputChannelCount = inputs;
    frame.outputChannelCount = outputs;
    // Captures play the whole chunk at once; the frames take their samples (and the gated inputs).
    const bool prefetch = captureSides.active();
    if (prefetch) prefetchCaptures(buffer, first, count);
    for (int i = 0; i < count; ++i) {
        const std::uint32_t index = first + static_cast<std::uint32_t>(i);
        for (std::uint32_t c = 0; c < inputs; ++c) input[c] = buffer.inputs[c][index];
        frame.frameIndex = index;
        // This tells processFrame which prefetched capture sample belongs to this frame. It is
        // reset to -1 afterwards, so later frames never read a stale chunk.
        prefetchedFrame = prefetch ? i : -1;
        processFrame(frame);
        for (std::uint32_t c = 0; c < outputs; ++c) buffer.outputs[c][index] = output[c];
    }
    prefetchedFrame = -1;
}
