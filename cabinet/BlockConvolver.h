// Uniformly partitioned stereo FFT convolver.
//
// The covered stretch of the impulse (start ... start+covered-1) is cut into sub-partitions of one
// block; each pair of them makes a partition of the transform. The input is gathered two blocks at a
// time; on the last sample of such a stretch its spectrum joins a delay line of past input spectra, each
// partition's spectrum multiplies the input spectrum as many stretches old as the partition lies into
// the impulse, and the inverse transform of the sum is overlap-added to the output. The stretch's first
// output is due on its last sample, so the output lags the input by 2 * block - 1 samples.
//
// Impulses change sub-partition by sub-partition: the last sample of every block takes the next
// sub-partition in turn; if the binding changed since that sub-partition was last taken, its samples are
// copied then and its partition's spectrum is transformed again before the next product. A new impulse
// thus takes over one sub-partition per block, each from the first result computed after its turn.
#pragma once

#include "cabinet/ImpulseLibrary.h"
#include "cabinet/RealFft.h"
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
        simdLevel_ = level;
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

    /// Forgets all input heard so far: buffers, past input spectra and the position return to their
    /// state after construction (the bound impulses and the partitions as last taken stay: they only
    /// meet silence until taken again). Not while process runs.
    void clear() noexcept;

    /// Advances by one stereo sample (audio thread): stores it in the input stretch; the last sample of
    /// a block takes its sub-partition, the last of a stretch transforms.
    void process(double left, double right) noexcept;
    /// Audio thread: `count` stereo samples in place, each replaced by the output read after its
    /// process; the same results as `count` calls of process.
    void processBlock(double* left, double* right, int count) noexcept;
    /// Current left output, read after process.
    double leftOutput() const noexcept { return output_[count_].left; }
    /// Current right output, read after process.
    double rightOutput() const noexcept { return output_[count_].right; }

private:
    /// Last sample of a block: takes the sub-partition whose turn it is, copying its samples if the
    /// binding changed since it was last taken.
    void takeSubPartition() noexcept;
    /// Last sample of a stretch: transforms changed partitions and the input, sums the products,
    /// inverse transform, overlap-add.
    void finishStretch() noexcept;

    // settings
    int baseBlockSize_;
    int baseStart_;
    int largestScale_;
    int subPartitionCount_;  ///< covered length / block size
    int partitionCount_;     ///< sub-partitions in pairs, the last one alone if the count is odd
    int blockSize_;
    int stretch_;   ///< 2 * block size: input samples per transform
    int fftSize_;   ///< 2 * stretch
    int binCount_;  ///< stretch + 1 bins, DC to Nyquist
    int start_;
    int end_;  ///< start + covered length
    SimdLevel simdLevel_;
    // impulses
    const ResampledImpulses* resampled_ = nullptr;
    ImpulseBuffer leftImpulse_;
    ImpulseBuffer rightImpulse_;
    std::vector<StereoFrame> impulseCopy_;         ///< entries start ... end-1 hold the bound impulses
    std::vector<StereoFrame> takenImpulse_;        ///< the covered stretch as the sub-partitions were last taken
    std::vector<char> subPartitionFresh_;          ///< whether a sub-partition was taken since the binding changed
    std::vector<char> partitionStale_;             ///< whether a partition's spectrum misses its taken samples
    std::vector<StereoComplex> partitionSpectra_;  ///< binCount bins per partition
    // state
    int count_ = 0;                                     ///< position inside the current stretch
    int nextSubPartition_ = 0;                          ///< the sub-partition the next block's last sample takes
    int newestInput_ = 0;                               ///< the delay line's slot of the last stretch's spectrum
    std::vector<StereoComplex> inputSpectra_;           ///< delay line: binCount bins per slot, one slot per partition
    std::vector<StereoFrame> impulseBlock_;             ///< a partition's samples, zero-padded to the FFT size
    std::vector<StereoFrame> inputBlock_;               ///< stretch samples, zero-padded to the FFT size
    std::vector<StereoFrame> output_;                   ///< last stretch result, overlap already added
    std::vector<StereoComplex> spectrum_;               ///< the sum of the products, bins 0 ... stretch
    std::vector<const StereoComplex*> inputTerms_;      ///< per partition, the input spectrum it meets
    std::vector<const StereoComplex*> partitionTerms_;  ///< per partition, its spectrum
    STARFFT impulseTransform_;
    STARFFT inputTransform_;
    STBRFFT outputTransform_;
};

inline void BlockConvolver::process(double left, double right) noexcept { processBlock(&left, &right, 1); }
