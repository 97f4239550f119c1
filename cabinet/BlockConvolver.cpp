#include "cabinet/BlockConvolver.h"

#include "cabinet/ResampledImpulses.h"

#include <algorithm>
#include <initializer_list>

#include <stdexcept>

namespace {

bool isPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

/// Checked before any member that depends on the geometry is built.
int checkedBlockSize(int impulseLength, int coveredLength, int blockSize, int start, int largestScale) {
    if (!isPowerOfTwo(blockSize) || blockSize < 2 || !isPowerOfTwo(coveredLength) || coveredLength < blockSize ||
        start < 0 || impulseLength > ImpulseLibrary::impulseLength || start + coveredLength > impulseLength ||
        !isPowerOfTwo(largestScale))
        throw std::invalid_argument(
            "BlockConvolver: block size and covered length must be powers of two inside the impulse");
    return blockSize;
}

std::size_t scaled(int size, int scale) { return static_cast<std::size_t>(size) * static_cast<std::size_t>(scale); }

/// Sample i of a bound table times its band gain; zero past the table's end.
double scaledSample(const ImpulseBuffer& impulse, int i) noexcept {
    return i < impulse.length ? impulse[i] * impulse.gain : 0.0;
}

}  // namespace

BlockConvolver::BlockConvolver(int leftModel, int rightModel, int sampleRate, int impulseLength, int coveredLength,
                               int blockSize, int start, int largestScale)
    : baseBlockSize_(checkedBlockSize(impulseLength, coveredLength, blockSize, start, largestScale)),
      baseStart_(start),
      largestScale_(largestScale),
      partitionCount_(coveredLength / blockSize),
      blockSize_(blockSize),
      fftSize_(2 * blockSize),
      start_(start),
      end_(start + coveredLength),
      leftImpulse_(impulseLength),
      rightImpulse_(impulseLength),
      impulseCopy_(scaled(impulseLength, largestScale)),
      partitionOffset_(start),
      impulseBlock_(scaled(fftSize_, largestScale)),
      inputBlock_(scaled(fftSize_, largestScale)),
      output_(scaled(fftSize_, largestScale)),
      tail_(scaled(blockSize, largestScale)),
      spectrum_(scaled(fftSize_, largestScale)),
      impulseTransform_(fftSize_ * largestScale),
      inputTransform_(fftSize_ * largestScale),
      outputTransform_(fftSize_ * largestScale),
      delayLine_(coveredLength * largestScale, blockSize * largestScale) {
    impulseTransform_.resize(fftSize_);
    inputTransform_.resize(fftSize_);
    outputTransform_.resize(fftSize_);
    delayLine_.resize(coveredLength, blockSize);
    selectImpulses(leftModel, rightModel, sampleRate);
}

bool BlockConvolver::setScale(int scale) noexcept {
    if (!isPowerOfTwo(scale) || scale > largestScale_) return false;
    const int coveredLength = partitionCount_ * baseBlockSize_ * scale;
    blockSize_ = baseBlockSize_ * scale;
    fftSize_ = 2 * blockSize_;
    start_ = baseStart_ * scale;
    end_ = start_ + coveredLength;
    impulseTransform_.resize(fftSize_);
    inputTransform_.resize(fftSize_);
    outputTransform_.resize(fftSize_);
    delayLine_.resize(coveredLength, blockSize_);
    std::fill(impulseCopy_.begin(), impulseCopy_.end(), StereoFrame{});
    clear();
    return true;
}

void BlockConvolver::selectImpulses(int leftModel, int rightModel, int sampleRate) noexcept {
    selectImpulse(resampled_, leftImpulse_, leftModel, sampleRate);
    selectImpulse(resampled_, rightImpulse_, rightModel, sampleRate);
    for (int i = start_; i < end_; ++i)
        impulseCopy_[i] = {scaledSample(leftImpulse_, i), scaledSample(rightImpulse_, i)};
}

void BlockConvolver::reset(int leftModel, int rightModel, int sampleRate) noexcept {
    selectImpulses(leftModel, rightModel, sampleRate);
}

void BlockConvolver::finishBlock() noexcept {
    impulseTransform_.forward(impulseBlock_.data());
    inputTransform_.forward(inputBlock_.data());

    for (int j = 0; j < blockSize_; ++j) tail_[j] = output_[blockSize_ + j];
    outputTransform_.inverse(spectrum_.data());
    outputTransform_.normalizeInverse();
    std::fill_n(spectrum_.begin(), fftSize_, StereoComplex{});

    const StereoComplex* result = outputTransform_.inverseOutput();
    for (int k = 0; k < fftSize_; ++k) output_[k] = {result[k].left.real(), result[k].right.real()};
    for (int j = 0; j < blockSize_; ++j) {
        output_[j].left += tail_[j].left;
        output_[j].right += tail_[j].right;
    }

    count_ = 0;
    std::fill_n(inputBlock_.begin(), fftSize_, StereoFrame{});
    std::fill_n(tail_.begin(), blockSize_, StereoFrame{});
    partitionOffset_ += blockSize_;
    if (partitionOffset_ >= end_) partitionOffset_ = start_;
}

void BlockConvolver::clear() noexcept {
    count_ = 0;
    partitionOffset_ = start_;
    for (auto* frames : {&impulseBlock_, &inputBlock_, &output_, &tail_})
        std::fill(frames->begin(), frames->end(), StereoFrame{});
    std::fill(spectrum_.begin(), spectrum_.end(), StereoComplex{});
    impulseTransform_.clearOutputs();
    inputTransform_.clearOutputs();
    outputTransform_.clearOutputs();
    delayLine_.clear();
}
