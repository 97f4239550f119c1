// One loaded capture made ready to play at the host rate: its engines (one per submodel of a
// container, so the size control switches between them on the audio thread with a short crossfade),
// the bridge to the model's own rate and back, the input and output levels.
#pragma once

#include "capture/CaptureEngine.h"
#include "capture/LoadedCapture.h"
#include "capture/RateBridge.h"

#include <memory>
#include <vector>

namespace capture {

/// Threads: construction (allocates) off the audio thread; `process` and `reset` on the audio thread
/// (or while processing is stopped), allocation-free; the queries on any thread.
class CapturePlayer {
public:
    /// The loudness the levelling aims at, in the terms of a capture file's "loudness" field: the
    /// level at which a capture plays about as loud as the built-in amplifier at its default settings.
    /// Measured by playing the example captures that state their loudness (a WaveNet, an LSTM and a
    /// container of WaveNets) and the built-in amplifier (every control at its default, cabinet off)
    /// on the same plucked note (110 Hz, peak -6 dBFS) and taking the mean difference of their RMS
    /// levels; single captures land within about 9 dB of the amplifier, as their stated loudness is
    /// measured on another signal than a guitar's.
    static constexpr double builtInLoudnessDb = -15.0;
    static constexpr double sizeFadeSeconds = 0.01;    ///< crossfade when the size picks another submodel
    static constexpr double levelGlideSeconds = 0.01;  ///< time constant of the level controls' glide
    /// While resampling, the engines get whole multiples of this many samples (they run many times
    /// slower on fewer); the rest waits for the next block, and the rate bridge's latency covers it.
    static constexpr int modelGrain = 16;
    /// Largest input magnitude a model hears (60 dB above full scale, as the built-in amplifier).
    static constexpr double inputLimit = 1000.0;

    /// Makes engines and the rate bridge for `hostRate` (whole hertz) and blocks up to `maxFrames`.
    CapturePlayer(std::shared_ptr<const LoadedCapture> capture, int hostRate, int maxFrames);

    /// The host samples the output lags the input by (the rate bridge's delay; 0 at the model's rate).
    int latency() const noexcept { return bridge_.latency(); }
    /// The gain the levelling applies: builtInLoudnessDb less the stated loudness; 1 without one.
    double levellingGain() const noexcept { return levelling_; }
    const LoadedCapture& capture() const noexcept { return *capture_; }

    /// `frames` (up to maxFrames) host samples through the model: the input times `inputGain`, the
    /// output times `outputGain` and the levelling; `size` (0 ... 1) picks a container's submodel.
    void process(const double* input, double* output, int frames, double inputGain, double outputGain,
                 double size) noexcept;
    /// Back to the steady state under silence, levels settled on their next values.
    void reset() noexcept;

private:
    int submodelOf(double size) const noexcept;

    std::shared_ptr<const LoadedCapture> capture_;
    RateBridge bridge_;
    std::vector<std::unique_ptr<CaptureEngine>> engines_;
    std::vector<double> bounds_;  ///< each engine's largest size (a container's maxValue)
    double levelling_ = 1.0;
    int maxFrames_;
    int fadeLength_;
    double glide_;
    // state
    int playing_ = 0;
    int fading_ = -1;
    int fadeLeft_ = 0;
    bool levelsSettled_ = false;
    int waiting_ = 0;  ///< model-rate samples at the start of modelIn_ not yet given to the engines
    double inputGain_ = 1.0, outputGain_ = 1.0;
    std::vector<float> hostIn_, hostOut_, modelIn_, modelOut_, modelFading_;
};

}  // namespace capture
