#include "cabinet/BlockConvolver.h"

#include <algorithm>
#include <initializer_list>

#include <stdexcept>

namespace {

bool isPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

/// Checked before any member that depends on the geometry is built.
int checkedBlockSize(int impulseLength, int coveredLength, int blockSize, int start) {
    if (!isPowerOfTwo(blockSize) || blockSize < 2 || !isPowerOfTwo(coveredLength) || coveredLength < blockSize ||
        start < 0 || impulseLength > ImpulseLibrary::impulseLength || start + coveredLength > impulseLength)
        throw std::invalid_argument(
            "BlockConvolver: block size and covered length must be powers of two inside the impulse");
    return blockSize;
}

}  // namespace

BlockConvolver::BlockConvolver(int leftModel, int rightModel, int sampleRate, int impulseLength, int coveredLength,
                               int blockSize, int start)
    : partitionCount_(coveredLength / checkedBlockSize(impulseLength, coveredLength, blockSize, start)),
      blockSize_(blockSize),
      fftSize_(2 * blockSize),
      start_(start),
      end_(start + coveredLength),
      leftImpulse_(impulseLength),
      rightImpulse_(impulseLength),
      impulseCopy_(static_cast<std::size_t>(impulseLength)),
      partitionOffset_(start),
      impulseBlock_(static_cast<std::size_t>(fftSize_)),
      inputBlock_(static_cast<std::size_t>(fftSize_)),
      output_(static_cast<std::size_t>(fftSize_)),
      tail_(static_cast<std::size_t>(blockSize)),
      spectrum_(static_cast<std::size_t>(fftSize_)),
      impulseTransform_(fftSize_),
      inputTransform_(fftSize_),
      outputTransform_(fftSize_),
      delayLine_(coveredLength, blockSize) {
    selectImpulses(leftModel, rightModel, sampleRate);
}

void BlockConvolver::selectImpulses(int leftModel, int rightModel, int sampleRate) noexcept {
    ImpulseLibrary::selectImpulse(leftImpulse_, leftModel, sampleRate);
    ImpulseLibrary::selectImpulse(rightImpulse_, rightModel, sampleRate);
    for (int i = start_; i < end_; ++i)
        impulseCopy_[i] = {leftImpulse_[i] * leftImpulse_.gain, rightImpulse_[i] * rightImpulse_.gain};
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
    for (auto& bin : spectrum_) bin = {};

    const StereoComplex* result = outputTransform_.inverseOutput();
    for (int k = 0; k < fftSize_; ++k) output_[k] = {result[k].left.real(), result[k].right.real()};
    for (int j = 0; j < blockSize_; ++j) {
        output_[j].left += tail_[j].left;
        output_[j].right += tail_[j].right;
    }

    count_ = 0;
    for (auto& frame : inputBlock_) frame = {};
    for (auto& frame : tail_) frame = {};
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
