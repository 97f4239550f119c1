/*
 * Runs a stereo FIR over one stretch of the bound impulses. Each channel's input goes into a
 * straight history array, and convolveDirect then computes a whole block of outputs from it,
 * writing them back over the caller's samples. setScale and setTaps change the stretch and zero
 * the coefficients, so selectImpulses (or reset) must follow before processing. writePosition_
 * follows the ring position of the classic form so that reset can restart that ring at 0.
 */
#include "cabinet/DirectConvolver.h"

#include "cabinet/ConvolutionKernels.h"
#include "cabinet/ResampledImpulses.h"

#include <algorithm>
#include <initializer_list>

#include <stdexcept>

DirectConvolver::DirectConvolver(int leftModel, int rightModel, int sampleRate, int impulseLength, int taps, int start,
                                 int largestScale)
    : baseTaps_(taps),
      baseStart_(start),
      largestScale_(largestScale),
      taps_(taps),
      start_(start),
      end_(start + taps),
      simdLevel_(detectedSimdLevel()),
      leftImpulse_(impulseLength),
      rightImpulse_(impulseLength) {
    if (taps <= 0 || start < 0 || largestScale < 1 || impulseLength > ImpulseLibrary::impulseLength ||
        end_ > impulseLength)
        throw std::invalid_argument("DirectConvolver: taps from start must lie inside the impulse");
    // All storage is sized for the largest scale, so setScale and setTaps never allocate.
    const std::size_t largestTaps = static_cast<std::size_t>(taps) * static_cast<std::size_t>(largestScale);
    leftCoefficients_.assign(largestTaps, 0.0);
    rightCoefficients_.assign(largestTaps, 0.0);
    // The extra blockCapacity entries let one whole block follow the taps-1 samples that makeRoom
    // keeps.
    leftHistory_.assign(largestTaps + blockCapacity, 0.0);
    rightHistory_.assign(largestTaps + blockCapacity, 0.0);
    ringScratch_.assign(largestTaps, 0.0);
    kernelScratch_.assign(directScratchLength(static_cast<int>(largestTaps), blockCapacity), 0.0);
    selectImpulses(leftModel, rightModel, sampleRate);
    clear();
}

// Unlike setTaps, this multiplies the start as well: scale 2 on 128 taps from 128 covers samples
// 256 ... 511.
bool DirectConvolver::setScale(int scale) noexcept {
    if (scale < 1 || scale > largestScale_) return false;
    taps_ = baseTaps_ * scale;
    lastTapWeight_ = 1.0;
    start_ = baseStart_ * scale;
    end_ = start_ + taps_;
    std::fill(leftCoefficients_.begin(), leftCoefficients_.end(), 0.0);
    std::fill(rightCoefficients_.begin(), rightCoefficients_.end(), 0.0);
    clear();
    return true;
}

bool DirectConvolver::setTaps(int taps, double lastTapWeight) noexcept {
    if (taps < 1 || taps > baseTaps_ * largestScale_) return false;
    taps_ = taps;
    lastTapWeight_ = lastTapWeight;
    start_ = baseStart_;
    end_ = start_ + taps_;
    std::fill(leftCoefficients_.begin(), leftCoefficients_.end(), 0.0);
    std::fill(rightCoefficients_.begin(), rightCoefficients_.end(), 0.0);
    clear();
    return true;
}

namespace {

/// Sample i of a bound table times its band gain; zero past the table's end.
double scaledSample(const ImpulseBuffer& impulse, int i) noexcept {
    // A stretch that runs past a shorter table gets zero coefficients there.
    return i < impulse.length ? impulse[i] * impulse.gain : 0.0;
}

}  // namespace

void DirectConvolver::selectImpulses(int leftModel, int rightModel, int sampleRate) noexcept {
    selectImpulse(resampled_, leftImpulse_, leftModel, sampleRate);
    selectImpulse(resampled_, rightImpulse_, rightModel, sampleRate);
    for (int i = start_; i < end_; ++i) {
        leftCoefficients_[i - start_] = scaledSample(leftImpulse_, i);
        rightCoefficients_[i - start_] = scaledSample(rightImpulse_, i);
    }
    // The weight is applied after the copy, because every rebinding refills the coefficients from
    // the raw table.
    if (lastTapWeight_ != 1.0) {
        leftCoefficients_[taps_ - 1] *= lastTapWeight_;
        rightCoefficients_[taps_ - 1] *= lastTapWeight_;
    }
}

void DirectConvolver::reset(int leftModel, int rightModel, int sampleRate) noexcept {
    selectImpulses(leftModel, rightModel, sampleRate);
    // The classic ring holds input sample t at position t mod taps; restarting it at position 0 makes
    // the next sample see ring position taps-j at lag j. Lay the straight history out that way.
    for (std::vector<double>* history : {&leftHistory_, &rightHistory_}) {
        // Ring position p holds the sample written there, so its age is (writePosition_ - 1 - p)
        // mod taps. With taps 4 and writePosition_ 1, position 1 has age 3 and ends up at lag 3.
        double* newest = history->data() + next_ - 1;  // ring position writePosition_ - 1
        for (int position = 1; position < taps_; ++position) {
            const int age = (writePosition_ - 1 - position + 2 * taps_) % taps_;
            ringScratch_[position] = newest[-age];
        }
        // The source and destination ranges overlap, so the values are gathered in ringScratch_
        // first. Position 0 would sit at lag taps, which no tap reads.
        for (int position = 1; position < taps_; ++position)
            (*history)[next_ - taps_ + position] = ringScratch_[position];
    }
    writePosition_ = 0;
}

void DirectConvolver::clear() noexcept {
    std::fill(leftHistory_.begin(), leftHistory_.end(), 0.0);
    std::fill(rightHistory_.begin(), rightHistory_.end(), 0.0);
    // Starting at taps leaves taps-1 zeroed samples before the first input, so the kernel's reads
    // from -(taps-1) see silence.
    next_ = taps_;
    writePosition_ = 0;
    leftOutput_ = 0.0;
    rightOutput_ = 0.0;
}

void DirectConvolver::makeRoom(int count) noexcept {
    if (next_ + count <= static_cast<int>(leftHistory_.size())) return;
    const int kept = taps_ - 1;
    // Only the newest taps-1 samples are needed as lags for the next block.
    std::copy(leftHistory_.begin() + (next_ - kept), leftHistory_.begin() + next_, leftHistory_.begin());
    std::copy(rightHistory_.begin() + (next_ - kept), rightHistory_.begin() + next_, rightHistory_.begin());
    next_ = kept;
}

void DirectConvolver::process(double left, double right) noexcept { processBlock(&left, &right, 1); }

// A count above blockCapacity is split into blocks of 512, because history and scratch hold at
// most that many new samples.
void DirectConvolver::processBlock(double* left, double* right, int count) noexcept {
    for (; count > blockCapacity; count -= blockCapacity, left += blockCapacity, right += blockCapacity)
        processBlock(left, right, blockCapacity);
    if (count <= 0) return;
    makeRoom(count);
    double* leftNew = leftHistory_.data() + next_;
    double* rightNew = rightHistory_.data() + next_;
    std::copy(left, left + count, leftNew);
    std::copy(right, right + count, rightNew);
    // The output may overwrite left and right, because the input has already been copied into the
    // history.
    convolveDirect(simdLevel_, leftNew, leftCoefficients_.data(), taps_, count, left, kernelScratch_.data());
    convolveDirect(simdLevel_, rightNew, rightCoefficients_.data(), taps_, count, right, kernelScratch_.data());
    next_ += count;
    writePosition_ = (writePosition_ + count) % taps_;
    leftOutput_ = left[count - 1];
    rightOutput_ = right[count - 1];
}
