// The library's tables at a host rate that is none of the four band rates, resampled once per rate.
#pragma once

#include "cabinet/ImpulseLibrary.h"

#include <vector>

/// Every model's table at one host rate: the nearest band's table resampled to that rate when the rate
/// is set (processing stopped), so a model change on the audio thread only rebinds. Storage for all
/// 41 models is sized at construction, for the longest table any accepted rate needs.
class ResampledImpulses {
public:
    /// Storage for every model at up to `longestTable` samples.
    explicit ResampledImpulses(int longestTable);

    /// Processing stopped: makes the tables for `sampleRate`, `length` samples each (at most the
    /// longest; the rest of a table past the resampled response is 0). At a band rate nothing is
    /// needed and no rate is held. False when the rate is not positive or the resampler failed; then
    /// no rate is held either. Asking again for the rate and length already held does nothing.
    bool prepare(int sampleRate, int length);

    /// The rate the tables hold, or 0 when none.
    int rate() const noexcept { return rate_; }
    /// Binds the buffer to the table of `model` (already clamped) at the held rate: level correction
    /// 44100 / rate, as the bands get. Only while a rate is held.
    void bind(ImpulseBuffer& buffer, int model) const noexcept;

    /// The band whose table is resampled for a rate: the 44.1 kHz band below 44.1 kHz, the 96 kHz band
    /// above 96 kHz, otherwise the band nearest in ratio.
    static int sourceBand(int sampleRate) noexcept;
    /// Whether a whole-hertz rate is one of the band rates (whose tables are used as they are).
    static bool isBandRate(int sampleRate) noexcept;

private:
    int longestTable_;
    int length_ = 0;
    int rate_ = 0;
    std::vector<double> tables_;  ///< model-major, longestTable_ samples per model
};

/// The selection every engine performs per side: the model clamped to the library's range; then the
/// resampled table when `tables` holds `sampleRate`, else the library's band selection.
void selectImpulse(const ResampledImpulses* tables, ImpulseBuffer& buffer, int model, int sampleRate) noexcept;
