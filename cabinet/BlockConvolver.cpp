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
      partitionSpectra_(static_cast<std::size_t>(partitionCount_) * (scaled(blockSize, largestScale) + 1)),
      partitionFresh_(static_cast<std::size_t>(partitionCount_), 0),
      silentSpectrum_(scaled(blockSize, largestScale) + 1),
      partitionOffset_(start),
      gatheredSpectrum_(silentSpectrum_.data()),
      impulseBlock_(scaled(fftSize_, largestScale)),
      inputBlock_(scaled(fftSize_, largestScale)),
      output_(scaled(fftSize_, largestScale)),
      inputBins_(scaled(blockSize, largestScale)),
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
    std::fill(partitionFresh_.begin(), partitionFresh_.end(), 0);
    clear();
    return true;
}

void BlockConvolver::selectImpulses(int leftModel, int rightModel, int sampleRate) noexcept {
    selectImpulse(resampled_, leftImpulse_, leftModel, sampleRate);
    selectImpulse(resampled_, rightImpulse_, rightModel, sampleRate);
    for (int i = start_; i < end_; ++i)
        impulseCopy_[i] = {scaledSample(leftImpulse_, i), scaledSample(rightImpulse_, i)};
    std::fill(partitionFresh_.begin(), partitionFresh_.end(), 0);
}

void BlockConvolver::reset(int leftModel, int rightModel, int sampleRate) noexcept {
    selectImpulses(leftModel, rightModel, sampleRate);
}

const StereoComplex* BlockConvolver::partitionSpectrum(int partition) noexcept {
    StereoComplex* bins = partitionSpectra_.data() + static_cast<std::size_t>(partition) * (blockSize_ + 1);
    if (partitionFresh_[partition]) return bins;
    const StereoFrame* samples = impulseCopy_.data() + start_ + partition * blockSize_;
    std::copy(samples, samples + blockSize_, impulseBlock_.begin());
    impulseTransform_.forward(impulseBlock_.data());
    const StereoComplex* spectrum = impulseTransform_.forwardOutput();
    std::copy(spectrum, spectrum + blockSize_, bins);
    bins[0].left.imag(spectrum[blockSize_].left.real());
    bins[0].right.imag(spectrum[blockSize_].right.real());
    partitionFresh_[partition] = 1;
    return bins;
}

void BlockConvolver::finishBlock() noexcept {
    gatheredSpectrum_ = partitionSpectrum((partitionOffset_ - start_) / blockSize_);
    // The input spectrum is read one bin per sample through the next block; at bin 0 the two real
    // bins, DC and Nyquist, share one complex slot.
    inputTransform_.forward(inputBlock_.data());
    const StereoComplex* inputSpectrum = inputTransform_.forwardOutput();
    std::copy(inputSpectrum, inputSpectrum + blockSize_, inputBins_.begin());
    inputBins_[0].left.imag(inputSpectrum[blockSize_].left.real());
    inputBins_[0].right.imag(inputSpectrum[blockSize_].right.real());

    // Overlap-add: the first half of the new result plus the second half of the previous one.
    outputTransform_.inverse(spectrum_.data());
    const double scale = 1.0 / static_cast<double>(fftSize_);
    const StereoComplex* result = outputTransform_.inverseOutput();
    for (int j = 0; j < blockSize_; ++j)
        output_[j] = {result[j].left.real() * scale + output_[blockSize_ + j].left,
                      result[j].right.real() * scale + output_[blockSize_ + j].right};
    for (int k = blockSize_; k < fftSize_; ++k)
        output_[k] = {result[k].left.real() * scale, result[k].right.real() * scale};

    count_ = 0;
    std::fill_n(inputBlock_.begin(), blockSize_, StereoFrame{});
    partitionOffset_ += blockSize_;
    if (partitionOffset_ >= end_) partitionOffset_ = start_;
}

void BlockConvolver::processBlock(double* left, double* right, int count) noexcept {
    while (count > 0) {
        // a run of samples inside the current block
        const int first = count_;
        const int run = std::min(count, blockSize_ - first);
        for (int i = 0; i < run; ++i) inputBlock_[first + i] = {left[i], right[i]};
        // one bin of the product spectrum per sample; only bins 0 ... N/2 reach the inverse transform,
        // the upper half being their mirror image
        delayLine_.pushAndAccumulate(partitionOffset_ - start_ + first, run, inputBins_.data() + first,
                                     gatheredSpectrum_ + first, spectrum_.data() + first);
        if (first == 0) {
            const StereoComplex packed = spectrum_[0];
            spectrum_[0] = {{packed.left.real(), 0.0}, {packed.right.real(), 0.0}};
            spectrum_[fftSize_ / 2] = {{packed.left.imag(), 0.0}, {packed.right.imag(), 0.0}};
        }
        // each sample's output is read after it: output[c + 1], or output[0] of the new result
        const int last = first + run - 1;
        const int readable = last == blockSize_ - 1 ? run - 1 : run;
        for (int i = 0; i < readable; ++i) {
            left[i] = output_[first + i + 1].left;
            right[i] = output_[first + i + 1].right;
        }
        count_ = first + run;
        if (count_ == blockSize_) {
            finishBlock();
            left[run - 1] = output_[0].left;
            right[run - 1] = output_[0].right;
        }
        left += run;
        right += run;
        count -= run;
    }
}

void BlockConvolver::clear() noexcept {
    count_ = 0;
    partitionOffset_ = start_;
    gatheredSpectrum_ = silentSpectrum_.data();
    for (auto* frames : {&impulseBlock_, &inputBlock_, &output_})
        std::fill(frames->begin(), frames->end(), StereoFrame{});
    std::fill(inputBins_.begin(), inputBins_.end(), StereoComplex{});
    std::fill(spectrum_.begin(), spectrum_.end(), StereoComplex{});
    impulseTransform_.clearOutputs();
    inputTransform_.clearOutputs();
    outputTransform_.clearOutputs();
    delayLine_.clear();
}
