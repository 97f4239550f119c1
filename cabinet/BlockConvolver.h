// Uniformly partitioned stereo FFT convolver with a flat per-sample cost.
//
// The covered stretch of the impulse (start ... start+covered-1) is cut into partitions of one block.
// Each sample multiplies and sums one spectrum bin over all partitions; the two forward and one
// inverse transforms fall on the last sample of a block, and only one partition spectrum is
// recomputed per block, in turn. The output lags the input by 2 * block - 1 samples.
#pragma once

#include "cabinet/ImpulseLibrary.h"
#include "cabinet/RealFft.h"
#include "cabinet/SpectralDelayLine.h"
#include "cabinet/StereoTypes.h"

#include <vector>

class ResampledImpulses;

class BlockConvolver {
public:
    /// Binds (leftModel, rightModel) for `sampleRate` and covers impulse samples
    /// start ... start+coveredLength-1 in partitions of `blockSize`. Block size and covered length
    /// must be powers of two with the covered stretch inside the impulse, else std::invalid_argument.
    /// Storage is sized for `largestScale` (a power of two) times that geometry (see setScale).
    BlockConvolver(int leftModel, int rightModel, int sampleRate, int impulseLength, int coveredLength, int blockSize,
                   int start, int largestScale = 1);

    /// Processing stopped: block size, covered length and start become `scale` times the constructed
    /// ones (a power of two up to largestScale; the partition count stays) and the engine is cleared;
    /// the caller rebinds the impulses. False (nothing changed) for any other scale.
    bool setScale(int scale) noexcept;
    /// Processing stopped: impulses come from `tables` at the rate it was prepared for (and from the
    /// library's bands at any other rate); null for the library only. Not owned.
    void useResampledTables(const ResampledImpulses* tables) noexcept { resampled_ = tables; }
    /// How many samples the output lags the input: 2 * block size - 1.
    int latency() const noexcept { return 2 * blockSize_ - 1; }
    /// Number of impulse samples covered at the current scale.
    int coveredLength() const noexcept { return end_ - start_; }

    /// Rebinds both impulses and recopies the covered samples; the stored spectra are kept, so the new
    /// impulses take over partition by partition. Not while process runs.
    void selectImpulses(int leftModel, int rightModel, int sampleRate) noexcept;
    /// Same as selectImpulses: nothing is cleared and the block position keeps running.
    void reset(int leftModel, int rightModel, int sampleRate) noexcept;

    /// Forgets all input heard so far: buffers, stored spectra and block position return to their
    /// state after construction (the bound impulses stay). Not while process runs.
    void clear() noexcept;

    /// Advances by one stereo sample (audio thread).
    void process(double left, double right) noexcept;
    /// Current left output, read after process.
    double leftOutput() const noexcept { return output_[count_].left; }
    /// Current right output, read after process.
    double rightOutput() const noexcept { return output_[count_].right; }

private:
    /// Last sample of a block: transforms, inverse of the assembled spectrum, overlap-add.
    void finishBlock() noexcept;

    // settings
    int baseBlockSize_;
    int baseStart_;
    int largestScale_;
    int partitionCount_;  ///< covered length / block size
    int blockSize_;
    int fftSize_;  ///< 2 * block size
    int start_;
    int end_;  ///< start + covered length
    // impulses
    const ResampledImpulses* resampled_ = nullptr;
    ImpulseBuffer leftImpulse_;
    ImpulseBuffer rightImpulse_;
    std::vector<StereoFrame> impulseCopy_;  ///< entries start ... end-1 hold the bound impulses
    // state
    int count_ = 0;                          ///< position inside the current block
    int partitionOffset_;                    ///< impulse index of the partition being gathered
    std::vector<StereoFrame> impulseBlock_;  ///< partition samples, zero-padded to the FFT size
    std::vector<StereoFrame> inputBlock_;    ///< block samples, zero-padded to the FFT size
    std::vector<StereoFrame> output_;        ///< last block result, overlap already added
    std::vector<StereoFrame> tail_;          ///< second half of the previous result
    std::vector<StereoComplex> spectrum_;    ///< product spectrum, one bin filled per sample
    STARFFT impulseTransform_;
    STARFFT inputTransform_;
    STBRFFT outputTransform_;
    SpectralDelayLine delayLine_;
};

inline void BlockConvolver::process(double left, double right) noexcept {
    const int c = count_;
    inputBlock_[c] = {left, right};
    impulseBlock_[c] = impulseCopy_[partitionOffset_ + c];
    impulseBlock_[blockSize_ + c] = {};

    // The spectra of the previous block are read one bin per sample; at bin 0 the two real bins,
    // DC and Nyquist, share one complex slot.
    const StereoComplex* partitionSpectrum = impulseTransform_.forwardOutput();
    const StereoComplex* inputSpectrum = inputTransform_.forwardOutput();
    StereoComplex partitionBin = partitionSpectrum[c];
    StereoComplex inputBin = inputSpectrum[c];
    if (c == 0) {
        const int nyquist = fftSize_ / 2;
        partitionBin.left.imag(partitionSpectrum[nyquist].left.real());
        partitionBin.right.imag(partitionSpectrum[nyquist].right.real());
        inputBin.left.imag(inputSpectrum[nyquist].left.real());
        inputBin.right.imag(inputSpectrum[nyquist].right.real());
    }
    delayLine_.pushAndAccumulate(partitionOffset_ - start_ + c, inputBin.left, inputBin.right, partitionBin.left,
                                 partitionBin.right);

    const std::complex<double> sumLeft = delayLine_.accumulatedLeft();
    const std::complex<double> sumRight = delayLine_.accumulatedRight();
    if (c != 0) {
        spectrum_[c] = {sumLeft, sumRight};
        spectrum_[fftSize_ - c] = {std::conj(sumLeft), std::conj(sumRight)};
    } else {
        spectrum_[0] = {{sumLeft.real(), 0.0}, {sumRight.real(), 0.0}};
        spectrum_[fftSize_ / 2] = {{sumLeft.imag(), 0.0}, {sumRight.imag(), 0.0}};
    }

    count_ = c + 1;
    if (count_ == blockSize_) finishBlock();
}
