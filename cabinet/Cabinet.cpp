/*
 * Holds four convolution engines over one set of resampled impulse tables and routes each block
 * through one of them by mode. normal runs the block engine over the first blockCoverage samples
 * with its latency. zeroLatencyCrude runs the crude engine, whose tap count follows the rate.
 * zeroLatencyNormal adds directConvolver_, built with directTaps taps from position 0, to the tail
 * engine covering samples from directTaps on, delayed so its output lands at that position. reset
 * must run for each new rate: it picks a power-of-two storage scale, rescales the engines,
 * prepares the tables and rebinds every engine.
 */
#include "cabinet/Cabinet.h"

#include <algorithm>
#include <cmath>

namespace {

// Storage holds eight times the base geometry; the static_assert ties that to the 768 kHz ceiling.
constexpr int largestScale = 8;
constexpr int impulseLength = ImpulseLibrary::impulseLength;

static_assert(Cabinet::highestRate == 96000 * largestScale, "storage covers the highest rate");
// The tail engine's latency plus the one-sample hold in heldTail_ is 2·blockSize, which must equal
// directTaps, its start in the impulse, for its output to follow the direct taps without gap or
// overlap.
static_assert(2 * Cabinet::blockSize - 1 + 1 == Cabinet::directTaps,
              "the tail engine's part starts one sample after its latency");

}  // namespace

// Each engine gets storage for the largest scale up front, and all four read from resampled_,
// which reset prepares.
Cabinet::Cabinet(int leftModel, int rightModel, int sampleRate)
    : rate_(sampleRate),
      resampled_(impulseLength * largestScale),
      crudeConvolver_(leftModel, rightModel, sampleRate, impulseLength, directTaps, 0, largestScale),
      directConvolver_(leftModel, rightModel, sampleRate, impulseLength, directTaps, 0, largestScale),
      blockConvolver_(leftModel, rightModel, sampleRate, impulseLength, blockCoverage, blockSize, 0, largestScale),
      tailConvolver_(leftModel, rightModel, sampleRate, impulseLength, blockCoverage, blockSize, directTaps,
                     largestScale) {
    // Scratch for one chunk of the tail engine's input, which that engine overwrites in place.
    tailLeft_.assign(chunkFrames, 0.0);
    tailRight_.assign(chunkFrames, 0.0);
    crudeConvolver_.useResampledTables(&resampled_);
    directConvolver_.useResampledTables(&resampled_);
    blockConvolver_.useResampledTables(&resampled_);
    tailConvolver_.useResampledTables(&resampled_);
}

int Cabinet::scaleForRate(int sampleRate) noexcept {
    int scale = 1;
    while (scale < largestScale && sampleRate > 96000 * scale) scale *= 2;
    return scale;
}

namespace {

/// The impulse samples (fractional) that cover at a rate what 128 cover at the rate's band.
/// Above 96 kHz the scaled geometry stays where it covers the band's stretch within a tenth
/// (176.4, 192 and 384 kHz among them); between those steps (120 or 250 kHz) it would cover up to
/// twice the band's stretch, and the crude engine takes the stretch itself.
double crudeStretch(int sampleRate) noexcept {
    // At a band rate the stretch is exactly directTaps.
    if (ResampledImpulses::isBandRate(sampleRate)) return Cabinet::directTaps;
    const int bandRate = ImpulseLibrary::bandRates[static_cast<std::size_t>(ResampledImpulses::sourceBand(sampleRate))];
    const double stretch = static_cast<double>(Cabinet::directTaps) * sampleRate / bandRate;
    if (sampleRate > 96000) {
        const double scaled = Cabinet::directTaps * Cabinet::scaleForRate(sampleRate);
        if (std::fabs(scaled - stretch) <= 0.1 * scaled) return scaled;
    }
    // Otherwise the fractional stretch is kept, bounded to at least one tap and at most the
    // largest storage.
    return std::clamp(stretch, 1.0, static_cast<double>(Cabinet::directTaps * largestScale));
}

}  // namespace

// The epsilon keeps a stretch that is whole up to rounding, such as 128.0000000001, from gaining a
// tap.
int Cabinet::crudeTaps(int sampleRate) noexcept { return static_cast<int>(std::ceil(crudeStretch(sampleRate) - 1e-9)); }

// Example: a stretch of 140.3 gives 141 taps with a last-tap weight of 140.3 − 140 = 0.3; a whole
// stretch gives 1.
double Cabinet::crudeLastTapWeight(int sampleRate) noexcept {
    const double stretch = crudeStretch(sampleRate);
    return stretch - (crudeTaps(sampleRate) - 1);
}

bool Cabinet::acceptsRate(int sampleRate) noexcept { return sampleRate >= lowestRate && sampleRate <= highestRate; }

bool Cabinet::reset(int leftModel, int rightModel, int sampleRate) {
    // An unaccepted rate returns false before anything changes.
    if (!acceptsRate(sampleRate)) return false;
    const int scale = scaleForRate(sampleRate);
    // Rescaling clears the direct, block and tail engines, so the held tail sample is dropped with
    // them; the crude engine is resized by setTaps below instead.
    if (scale != scale_) {
        directConvolver_.setScale(scale);
        blockConvolver_.setScale(scale);
        tailConvolver_.setScale(scale);
        heldTail_ = {};
        scale_ = scale;
    }
    // True only when the crude geometry equals the direct engine's: directTaps times the scale,
    // with a full last tap.
    crudeShared_ = crudeTaps(sampleRate) == directTaps * scale && crudeLastTapWeight(sampleRate) == 1.0;
    if (crudeTaps(sampleRate) != crudeConvolver_.taps() ||
        crudeLastTapWeight(sampleRate) != crudeConvolver_.lastTapWeight())
        crudeConvolver_.setTaps(crudeTaps(sampleRate), crudeLastTapWeight(sampleRate));
    // A failed resampling leaves the band tables bound (zero past their end): the cabinet still plays.
    resampled_.prepare(sampleRate, impulseLength * scale);
    rate_ = sampleRate;
    // Every engine rebinds after prepare, so it reads tables for the new rate; with an unchanged
    // scale the block and tail engines keep their input state.
    crudeConvolver_.reset(leftModel, rightModel, sampleRate);
    directConvolver_.reset(leftModel, rightModel, sampleRate);
    blockConvolver_.reset(leftModel, rightModel, sampleRate);
    tailConvolver_.reset(leftModel, rightModel, sampleRate);
    return true;
}

// Rebinds at the current rate without clearing, so the block and tail engines take the new
// impulses over sub-partition by sub-partition.
void Cabinet::selectImpulses(int leftModel, int rightModel) noexcept {
    crudeConvolver_.selectImpulses(leftModel, rightModel, rate_);
    directConvolver_.selectImpulses(leftModel, rightModel, rate_);
    blockConvolver_.selectImpulses(leftModel, rightModel, rate_);
    tailConvolver_.selectImpulses(leftModel, rightModel, rate_);
}

void Cabinet::clear() noexcept {
    crudeConvolver_.clear();
    directConvolver_.clear();
    blockConvolver_.clear();
    tailConvolver_.clear();
    heldTail_ = {};
}

void Cabinet::useSimdLevel(SimdLevel level) noexcept {
    crudeConvolver_.useSimdLevel(level);
    directConvolver_.useSimdLevel(level);
    blockConvolver_.useSimdLevel(level);
    tailConvolver_.useSimdLevel(level);
}

bool Cabinet::processBlock(int mode, double* left, double* right, int count) noexcept {
    switch (mode) {
        case zeroLatencyCrude:
            crude().processBlock(left, right, count);
            return true;
        case normal:
            blockConvolver_.processBlock(left, right, count);
            return true;
        case zeroLatencyNormal:
            // Chunks of chunkFrames bound what the tail scratch must hold; 2.5 chunks run as two
            // full chunks and a half.
            for (int done = 0; done < count; done += chunkFrames) {
                const int frames = std::min(chunkFrames, count - done);
                double* chunkLeft = left + done;
                double* chunkRight = right + done;
                std::copy(chunkLeft, chunkLeft + frames, tailLeft_.begin());
                std::copy(chunkRight, chunkRight + frames, tailRight_.begin());
                // Both engines filter the same input: the tail engine its copy, the direct engine
                // the caller's buffers in place.
                tailConvolver_.processBlock(tailLeft_.data(), tailRight_.data(), frames);
                directConvolver_.processBlock(chunkLeft, chunkRight, frames);
                // The tail engine's output is held one sample (see heldTail_).
                for (int i = 0; i < frames; ++i) {
                    // The held sample carries across chunks and calls, giving the tail its extra
                    // one-sample delay.
                    const StereoFrame tail = heldTail_;
                    heldTail_ = {tailLeft_[i], tailRight_[i]};
                    chunkLeft[i] = tail.left + chunkLeft[i];
                    chunkRight[i] = tail.right + chunkRight[i];
                }
            }
            return true;
        default:
            // An unknown mode returns false and leaves the buffers untouched.
            return false;
    }
}

// Only normal mode delays the signal; its latency follows the current scale.
int Cabinet::latency(int mode) const noexcept { return mode == normal ? blockConvolver_.latency() : 0; }

// Normal adds the block engine's latency to its covered length; zeroLatencyNormal adds directTaps
// to the tail's coverage because the tail's total delay equals its start.
int Cabinet::tail(int mode) const noexcept {
    switch (mode) {
        case zeroLatencyCrude:
            return crude().taps();
        case normal:
            return blockConvolver_.latency() + blockConvolver_.coveredLength();
        case zeroLatencyNormal:
            return directConvolver_.taps() + tailConvolver_.coveredLength();
        default:
            return 0;
    }
}
