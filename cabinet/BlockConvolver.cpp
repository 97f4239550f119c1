/*
 * Runs a uniformly partitioned stereo FFT convolution whose input is gathered in stretches of two
 * blocks and whose impulse is refreshed one block-sized sub-partition at a time. processBlock
 * stores samples in the input stretch and reads the delayed output. At each block end it calls
 * takeSubPartition, which copies a rebound sub-partition and marks its partition stale. At each
 * stretch end it calls finishStretch, which re-transforms stale partitions, pushes the input
 * spectrum into a ring of past spectra, sums the products and overlap-adds the inverse.
 * selectImpulses only rewrites the impulse copy and flags, clear only forgets input, and setScale
 * rescales the geometry inside storage sized at construction for the largest scale.
 */
#include "cabinet/BlockConvolver.h"

#include "cabinet/ConvolutionKernels.h"
#include "cabinet/ResampledImpulses.h"

#include <algorithm>
#include <initializer_list>

#include <stdexcept>

namespace {

bool isPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

/// Checked before any member that depends on the geometry is built.
int checkedBlockSize(int impulseLength, int coveredLength, int blockSize, int start, int largestScale) {
    // Every geometry rule is checked in one test, run from the first member initialiser so a bad
    // geometry throws before any vector is allocated. The block must be at least 2, the covered
    // stretch at least one block, start + covered must not pass impulseLength, and impulseLength
    // must not pass the library's length.
    if (!isPowerOfTwo(blockSize) || blockSize < 2 || !isPowerOfTwo(coveredLength) || coveredLength < blockSize ||
        start < 0 || impulseLength > ImpulseLibrary::impulseLength || start + coveredLength > impulseLength ||
        !isPowerOfTwo(largestScale))
        throw std::invalid_argument(
            "BlockConvolver: block size and covered length must be powers of two inside the impulse");
    return blockSize;
}

// The size is multiplied by the scale in size_t rather than in int.
std::size_t scaled(int size, int scale) { return static_cast<std::size_t>(size) * static_cast<std::size_t>(scale); }

/// Sample i of a bound table times its band gain; zero past the table's end.
double scaledSample(const ImpulseBuffer& impulse, int i) noexcept {
    // Positions past a shorter bound table read as zero, so a covered stretch longer than the
    // table is padded with silence.
    return i < impulse.length ? impulse[i] * impulse.gain : 0.0;
}

}  // namespace

// Example: coveredLength 256 and blockSize 64 give 4 sub-partitions in 2 partitions, a stretch of
// 128, an FFT of 256 and 129 bins; coveredLength 64 gives one sub-partition alone in one
// partition. Spectrum storage per partition is sized at the largest scale's bin count, while
// finishStretch packs partitions at the current bin count, so smaller scales use the front of it.
BlockConvolver::BlockConvolver(int leftModel, int rightModel, int sampleRate, int impulseLength, int coveredLength,
                               int blockSize, int start, int largestScale)
    : baseBlockSize_(checkedBlockSize(impulseLength, coveredLength, blockSize, start, largestScale)),
      baseStart_(start),
      largestScale_(largestScale),
      subPartitionCount_(coveredLength / blockSize),
      partitionCount_((subPartitionCount_ + 1) / 2),
      blockSize_(blockSize),
      stretch_(2 * blockSize),
      fftSize_(4 * blockSize),
      binCount_(2 * blockSize + 1),
      start_(start),
      end_(start + coveredLength),
      simdLevel_(detectedSimdLevel()),
      leftImpulse_(impulseLength),
      rightImpulse_(impulseLength),
      impulseCopy_(scaled(impulseLength, largestScale)),
      takenImpulse_(scaled(coveredLength, largestScale)),
      subPartitionFresh_(static_cast<std::size_t>(subPartitionCount_), 0),
      partitionStale_(static_cast<std::size_t>(partitionCount_), 0),
      partitionSpectra_(static_cast<std::size_t>(partitionCount_) * (scaled(2 * blockSize, largestScale) + 1)),
      inputSpectra_(static_cast<std::size_t>(partitionCount_) * (scaled(2 * blockSize, largestScale) + 1)),
      impulseBlock_(scaled(4 * blockSize, largestScale)),
      inputBlock_(scaled(4 * blockSize, largestScale)),
      output_(scaled(4 * blockSize, largestScale)),
      spectrum_(scaled(4 * blockSize, largestScale)),
      inputTerms_(static_cast<std::size_t>(partitionCount_)),
      partitionTerms_(static_cast<std::size_t>(partitionCount_)),
      impulseTransform_(4 * blockSize * largestScale),
      inputTransform_(4 * blockSize * largestScale),
      outputTransform_(4 * blockSize * largestScale) {
    // The transforms are built for the largest scale and shrunk to the current size, so setScale
    // can later resize them anywhere up to that.
    impulseTransform_.resize(fftSize_);
    inputTransform_.resize(fftSize_);
    outputTransform_.resize(fftSize_);
    selectImpulses(leftModel, rightModel, sampleRate);
}

bool BlockConvolver::setScale(int scale) noexcept {
    if (!isPowerOfTwo(scale) || scale > largestScale_) return false;
    // Example: base block 64, base start 128 and scale 2 give block 128, stretch 256, FFT 512, 257
    // bins and start 256; the sub-partition count is kept, so the covered length doubles too.
    blockSize_ = baseBlockSize_ * scale;
    stretch_ = 2 * blockSize_;
    fftSize_ = 2 * stretch_;
    binCount_ = stretch_ + 1;
    start_ = baseStart_ * scale;
    end_ = start_ + subPartitionCount_ * blockSize_;
    impulseTransform_.resize(fftSize_);
    inputTransform_.resize(fftSize_);
    outputTransform_.resize(fftSize_);
    // Copies, flags and partition spectra are laid out by block size, so they are zeroed; the
    // engine contributes nothing until the caller rebinds impulses and each sub-partition comes
    // round again.
    std::fill(impulseCopy_.begin(), impulseCopy_.end(), StereoFrame{});
    std::fill(takenImpulse_.begin(), takenImpulse_.end(), StereoFrame{});
    std::fill(subPartitionFresh_.begin(), subPartitionFresh_.end(), 0);
    std::fill(partitionStale_.begin(), partitionStale_.end(), 0);
    std::fill(partitionSpectra_.begin(), partitionSpectra_.end(), StereoComplex{});
    clear();
    return true;
}

void BlockConvolver::selectImpulses(int leftModel, int rightModel, int sampleRate) noexcept {
    selectImpulse(resampled_, leftImpulse_, leftModel, sampleRate);
    selectImpulse(resampled_, rightImpulse_, rightModel, sampleRate);
    // impulseCopy_ is indexed by absolute impulse position, so only start ... end-1 is written,
    // with the band gain applied once here.
    for (int i = start_; i < end_; ++i)
        impulseCopy_[i] = {scaledSample(leftImpulse_, i), scaledSample(rightImpulse_, i)};
    // With every fresh flag cleared, each sub-partition copies the new samples on its next turn,
    // while spectra already computed keep playing the old impulse until then.
    std::fill(subPartitionFresh_.begin(), subPartitionFresh_.end(), 0);
}

void BlockConvolver::reset(int leftModel, int rightModel, int sampleRate) noexcept {
    selectImpulses(leftModel, rightModel, sampleRate);
}

void BlockConvolver::takeSubPartition() noexcept {
    // Round-robin, one sub-partition per block end; one already taken since the last binding is
    // skipped, leaving its partition's spectrum as it is.
    const int sub = nextSubPartition_;
    nextSubPartition_ = sub + 1 == subPartitionCount_ ? 0 : sub + 1;
    if (subPartitionFresh_[sub]) return;
    // The source is read at an absolute position and written relative to start, which is where
    // finishStretch reads the covered stretch.
    const StereoFrame* samples = impulseCopy_.data() + start_ + sub * blockSize_;
    std::copy(samples, samples + blockSize_, takenImpulse_.begin() + sub * blockSize_);
    subPartitionFresh_[sub] = 1;
    // Two sub-partitions share partition sub/2, so retaking either one recomputes the whole pair's
    // spectrum.
    partitionStale_[sub / 2] = 1;
}

void BlockConvolver::finishStretch() noexcept {
    const auto bins = static_cast<std::size_t>(binCount_);
    for (int p = 0; p < partitionCount_; ++p) {
        if (!partitionStale_[p]) continue;
        // the pair's samples (the second one zero past the covered stretch), zero-padded
        const int first = 2 * p * blockSize_;
        // Normally a full stretch; for the lone last sub-partition of an odd count only one block
        // remains. The FFT size being twice the stretch lets the 2·stretch − 1 samples of a
        // stretch-by-stretch linear convolution fit without wrapping.
        const int length = std::min(stretch_, end_ - start_ - first);
        std::copy(takenImpulse_.begin() + first, takenImpulse_.begin() + first + length, impulseBlock_.begin());
        std::fill(impulseBlock_.begin() + length, impulseBlock_.begin() + fftSize_, StereoFrame{});
        impulseTransform_.forward(impulseBlock_.data());
        const StereoComplex* spectrum = impulseTransform_.forwardOutput();
        std::copy(spectrum, spectrum + binCount_, partitionSpectra_.begin() + static_cast<std::ptrdiff_t>(p * bins));
        partitionStale_[p] = 0;
    }

    inputTransform_.forward(inputBlock_.data());
    // The slot advances before the store, so newestInput_ always names the slot just written;
    // after clear the first stretch lands in slot 1, or slot 0 with a single partition.
    newestInput_ = newestInput_ + 1 == partitionCount_ ? 0 : newestInput_ + 1;
    const StereoComplex* inputSpectrum = inputTransform_.forwardOutput();
    std::copy(inputSpectrum, inputSpectrum + binCount_,
              inputSpectra_.begin() + static_cast<std::ptrdiff_t>(newestInput_ * bins));
    // partition p meets the input spectrum p stretches old
    for (int p = 0, slot = newestInput_; p < partitionCount_; ++p, slot = slot == 0 ? partitionCount_ - 1 : slot - 1) {
        // Walking the ring backward from the newest slot pairs partition p with the spectrum p
        // stretches old: with 4 partitions and newest slot 1, partitions 0 to 3 meet slots 1, 0, 3
        // and 2.
        inputTerms_[p] = inputSpectra_.data() + slot * bins;
        partitionTerms_[p] = partitionSpectra_.data() + p * bins;
    }
    sumSpectrumProducts(simdLevel_, inputTerms_.data(), partitionTerms_.data(), partitionCount_, binCount_,
                        spectrum_.data());

    // Overlap-add: the first half of the new result plus the second half of the previous one.
    outputTransform_.inverse(spectrum_.data());
    const double scale = 1.0 / static_cast<double>(fftSize_);
    const StereoComplex* result = outputTransform_.inverseOutput();
    // The new first half plus the previous second half is complete output for the coming stretch;
    // the new second half is stored alone to be added next time.
    for (int j = 0; j < stretch_; ++j)
        output_[j] = {result[j].left.real() * scale + output_[stretch_ + j].left,
                      result[j].right.real() * scale + output_[stretch_ + j].right};
    for (int k = stretch_; k < fftSize_; ++k)
        output_[k] = {result[k].left.real() * scale, result[k].right.real() * scale};

    count_ = 0;
    // The upper half of inputBlock_ is never written, so it stays the zero padding.
    std::fill_n(inputBlock_.begin(), stretch_, StereoFrame{});
}

void BlockConvolver::processBlock(double* left, double* right, int count) noexcept {
    while (count > 0) {
        // a run of samples up to the end of the current block
        const int first = count_;
        // Runs stop at the block end and the stretch end so takeSubPartition and finishStretch
        // fire exactly on those samples, whatever count the caller passes.
        const int blockEnd = first < blockSize_ ? blockSize_ : stretch_;
        const int run = std::min(count, blockEnd - first);
        for (int i = 0; i < run; ++i) inputBlock_[first + i] = {left[i], right[i]};
        // each sample's output is read after it: output[c + 1], or output[0] of the new result
        const bool stretchEnds = first + run == stretch_;
        // Outputs are read before finishStretch overwrites output_; the stretch's last sample
        // waits for sample 0 of the new result.
        const int readable = stretchEnds ? run - 1 : run;
        for (int i = 0; i < readable; ++i) {
            // Reading one position ahead gives the latency: with block 64, a sample stored at
            // position 0 first reaches output_[0] of the result computed at position 127, read 127
            // = 2·64 − 1 samples later.
            left[i] = output_[first + i + 1].left;
            right[i] = output_[first + i + 1].right;
        }
        count_ = first + run;
        // The sub-partition is taken before finishStretch, so at a stretch end its just-copied
        // samples enter the same result's product.
        if (count_ == blockEnd) takeSubPartition();
        if (stretchEnds) {
            finishStretch();
            left[run - 1] = output_[0].left;
            right[run - 1] = output_[0].right;
        }
        left += run;
        right += run;
        count -= run;
    }
}

void BlockConvolver::clear() noexcept {
    // The taken sub-partitions and their spectra stay: until each is taken again they only meet the
    // silence before the clear.
    count_ = 0;
    nextSubPartition_ = 0;
    newestInput_ = 0;
    // Zeroing output_ drops the pending overlap half; zeroing the ring keeps old input out of
    // later products.
    for (auto* frames : {&impulseBlock_, &inputBlock_, &output_})
        std::fill(frames->begin(), frames->end(), StereoFrame{});
    std::fill(inputSpectra_.begin(), inputSpectra_.end(), StereoComplex{});
    std::fill(spectrum_.begin(), spectrum_.end(), StereoComplex{});
    impulseTransform_.clearOutputs();
    inputTransform_.clearOutputs();
    outputTransform_.clearOutputs();
}
