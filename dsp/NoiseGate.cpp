/*
 * Opening and closing are decided at block boundaries: `design` turns the dB settings into squared
 * levels, a per-sample release factor and block counts, and `processSample` calls `blockEnded`
 * each time a block fills, which either opens on that block's mean square or, when already open,
 * counts blocks whose ten-block window stays below the closing level.
 */
#include "dsp/NoiseGate.h"

#include <algorithm>
#include <cmath>
#include <iterator>

NoiseGate::NoiseGate() noexcept { design(-60.0, 100.0, 44100.0); }

void NoiseGate::design(double thresholdDb, double releaseMs, double rate) noexcept {
    const double threshold = std::pow(10.0, thresholdDb / 20.0);
    const double closing = std::pow(10.0, (thresholdDb - hysteresisDb) / 20.0);
    openPeak = threshold * std::pow(10.0, peakAllowanceDb / 20.0);
    openSquare = threshold * threshold;
    closeSquare = closing * closing;
    // 60 dB over the release time.
    releaseFactor = std::pow(10.0, -3.0 / (releaseMs * 0.001 * rate));
    // At 44100 Hz a block is lround(44.1) = 44 samples; the detector is cleared only when this
    // length changes.
    const long samples = std::max(1L, std::lround(windowMs * 0.001 * rate / windowBlocks));
    if (samples != blockSamples) {
        blockSamples = samples;
        blockFill = 0;
        blockSum = 0.0;
        std::fill(std::begin(blockSums), std::end(blockSums), 0.0);
    }
    // 50 ms at 44100 Hz over 44-sample blocks gives lround(50.1) = 50 blocks.
    holdBlocks = std::max(1L, std::lround(holdMs * 0.001 * rate / static_cast<double>(blockSamples)));
}

void NoiseGate::reset() noexcept {
    blockSum = 0.0;
    std::fill(std::begin(blockSums), std::end(blockSums), 0.0);
    newestBlock = 0;
    blockFill = 0;
    belowBlocks = 0;
    currentGain = 0.0;
    open = false;
}

void NoiseGate::blockEnded() noexcept {
    // The new block overwrites the oldest of the ring's windowBlocks sums.
    newestBlock = (newestBlock + 1) % windowBlocks;
    blockSums[newestBlock] = blockSum;
    const double blockSquare = blockSum / static_cast<double>(blockSamples);
    blockSum = 0.0;
    blockFill = 0;
    if (!open) {
        if (blockSquare >= openSquare) {
            open = true;
            belowBlocks = 0;
        }
        return;
    }
    double windowSum = 0.0;
    for (const double sum : blockSums) windowSum += sum;
    const double windowSquare = windowSum / static_cast<double>(windowBlocks * blockSamples);
    belowBlocks = windowSquare < closeSquare ? belowBlocks + 1 : 0;
    if (belowBlocks >= holdBlocks) open = false;
}
