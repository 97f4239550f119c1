// Uniformly partitioned stereo FFT convolver with a flat per-sample cost.
//
// The covered stretch of the impulse (start ... start+covered-1) is cut into partitions of one block.
// Each sample multiplies and sums one spectrum bin over all partitions; the forward transform of the
// input block and the inverse transform fall on the last sample of a block. Each partition's spectrum
// is transformed once per binding, on the last sample of the first block that gathers it, and kept;
// the delay line takes the spectra over one partition per block, in turn, so a new impulse takes over
// partition by partition. The output lags the input by 2 * block - 1 samples.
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
    /// Processing stopped: the instruction set of the transforms and the spectral sums
    /// (detectedSimdLevel() from construction).
    void useSimdLevel(SimdLevel level) noexcept {
        impulseTransform_.useSimdLevel(level);
        inputTransform_.useSimdLevel(level);
        outputTransform_.useSimdLevel(level);
        delayLine_.useSimdLevel(level);
    }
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

    /// Advances by one stereo sample (audio thread): stores it in the input block and sums one bin of
    /// the product spectrum; the last sample of a block transforms.
    void process(double left, double right) noexcept;
    /// Audio thread: `count` stereo samples in place, each replaced by the output read after its
    /// process; the same results as `count` calls of process.
    void processBlock(double* left, double* right, int count) noexcept;
    /// Current left output, read after process.
    double leftOutput() const noexcept { return output_[count_].left; }
    /// Current right output, read after process.
    double rightOutput() const noexcept { return output_[count_].right; }

private:
    /// Last sample of a block: transforms, inverse of the assembled spectrum, overlap-add.
    void finishBlock() noexcept;
    /// The stored spectrum of `partition` (bins 0 ... block, DC and Nyquist packed in bin 0),
    /// transformed first if the binding changed since it was last made.
    const StereoComplex* partitionSpectrum(int partition) noexcept;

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
    std::vector<StereoFrame> impulseCopy_;         ///< entries start ... end-1 hold the bound impulses
    std::vector<StereoComplex> partitionSpectra_;  ///< per partition block+1 bins, DC and Nyquist in bin 0
    std::vector<char> partitionFresh_;             ///< whether a partition's spectrum matches the binding
    std::vector<StereoComplex> silentSpectrum_;    ///< block+1 zero bins, the partition before any
    // state
    int count_ = 0;                          ///< position inside the current block
    int partitionOffset_;                    ///< impulse index of the partition being gathered
    const StereoComplex* gatheredSpectrum_;  ///< the spectrum of the partition gathered in the last block
    std::vector<StereoFrame> impulseBlock_;  ///< a partition's samples, zero-padded to the FFT size
    std::vector<StereoFrame> inputBlock_;    ///< block samples, zero-padded to the FFT size
    std::vector<StereoFrame> output_;        ///< last block result, overlap already added
    std::vector<StereoComplex> inputBins_;   ///< the last input block's bins 0 ... block-1, DC and Nyquist in bin 0
    std::vector<StereoComplex> spectrum_;    ///< product spectrum, bins 0 ... block filled one per sample
    STARFFT impulseTransform_;
    STARFFT inputTransform_;
    STBRFFT outputTransform_;
    SpectralDelayLine delayLine_;
};

inline void BlockConvolver::process(double left, double right) noexcept { processBlock(&left, &right, 1); }
