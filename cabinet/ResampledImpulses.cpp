/*
 * Keeps a resampled copy of every library model's impulse for a host rate that is not a band rate,
 * so a model change later only repoints a buffer. prepare picks the source band nearest the rate
 * by log ratio and resamples each model's table with libsamplerate into one model-major vector
 * sized at construction. It records the rate and length only after every model succeeds. bind then
 * points an ImpulseBuffer into that storage, and selectImpulse uses it only when the held rate
 * equals the asked rate, otherwise deferring to the library's band selection.
 */
#include "cabinet/ResampledImpulses.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>

namespace {

/// Band-limited resampling of one table with libsamplerate's best sinc converter. Its output is
/// aligned with its input (no filter delay), so impulse sample n lands at n · outRate / inRate.
bool resampleTable(const double* table, int inRate, int outRate, double* out, int outLength) {
    // src_simple works on float buffers, so exactly impulseLength samples of the table are
    // narrowed to float.
    std::vector<float> input(table, table + ImpulseLibrary::impulseLength);
    // Frames the converter does not generate stay 0 and are copied out as zeros.
    std::vector<float> output(static_cast<std::size_t>(outLength), 0.0f);
    SRC_DATA data{};
    data.data_in = input.data();
    data.input_frames = static_cast<long>(input.size());
    data.data_out = output.data();
    data.output_frames = static_cast<long>(output.size());
    data.src_ratio = static_cast<double>(outRate) / static_cast<double>(inRate);
    // One channel; on a nonzero return `out` is left untouched.
    if (src_simple(&data, SRC_SINC_BEST_QUALITY, 1) != 0) return false;
    std::copy(output.begin(), output.end(), out);
    return true;
}

}  // namespace

ResampledImpulses::ResampledImpulses(int longestTable)
    : longestTable_(longestTable),
      tables_(static_cast<std::size_t>(ImpulseLibrary::modelCount) * static_cast<std::size_t>(longestTable)) {}

bool ResampledImpulses::isBandRate(int sampleRate) noexcept {
    const auto& rates = ImpulseLibrary::bandRates;
    return std::find(rates.begin(), rates.end(), sampleRate) != rates.end();
}

int ResampledImpulses::sourceBand(int sampleRate) noexcept {
    const auto& rates = ImpulseLibrary::bandRates;
    // Rates at or past either end of the band list take the end band, so no ratio test is needed
    // there.
    if (sampleRate <= rates.front()) return 0;
    if (sampleRate >= rates.back()) return ImpulseLibrary::bandCount - 1;
    int nearest = 0;
    // Distance is |log(rate / bandRate)|, i.e. by ratio, not hertz: a rate 1.2 times one band and
    // 0.7 times the next gives 0.182 against 0.357, so the first wins; the strict < keeps the
    // lower band on a tie.
    for (int band = 1; band < ImpulseLibrary::bandCount; ++band)
        if (std::fabs(std::log(sampleRate / static_cast<double>(rates[band]))) <
            std::fabs(std::log(sampleRate / static_cast<double>(rates[nearest]))))
            nearest = band;
    return nearest;
}

bool ResampledImpulses::prepare(int sampleRate, int length) {
    // A negative length becomes 0, and no length can exceed one model's storage.
    length = std::clamp(length, 0, longestTable_);
    if (sampleRate == rate_ && length == length_) return true;
    // Cleared before any work, so a band rate, a bad rate or a failed resample leaves no rate held
    // and selectImpulse falls back to the library.
    rate_ = 0;
    length_ = 0;
    if (sampleRate <= 0) return false;
    if (isBandRate(sampleRate)) return true;

    const int band = sourceBand(sampleRate);
    const int bandRate = ImpulseLibrary::bandRates[band];
    const double ratio = static_cast<double>(sampleRate) / bandRate;
    // The resampled response; past it (and past the length the engines read) the table stays 0.
    const int resampledLength = std::min(length, static_cast<int>(std::ceil(ImpulseLibrary::impulseLength * ratio)));
    for (int model = 0; model < ImpulseLibrary::modelCount; ++model) {
        double* table = tables_.data() + static_cast<std::ptrdiff_t>(model) * longestTable_;
        // The whole row is zeroed first so a shorter response than a previous prepare leaves no
        // stale tail.
        std::fill(table, table + longestTable_, 0.0);
        if (!resampleTable(ImpulseLibrary::table(model, band), bandRate, sampleRate, table, resampledLength))
            return false;
    }
    // Set only here, after every model resampled.
    rate_ = sampleRate;
    length_ = length;
    return true;
}

void ResampledImpulses::bind(ImpulseBuffer& buffer, int model) const noexcept {
    // The model is not range-checked here; the caller must pass one already clamped, as
    // selectImpulse does.
    buffer.samples = tables_.data() + static_cast<std::ptrdiff_t>(model) * longestTable_;
    buffer.length = length_;
    // Requires a held (nonzero) rate; e.g. 60000 gives 0.735.
    buffer.gain = 44100.0 / rate_;
}

void selectImpulse(const ResampledImpulses* tables, ImpulseBuffer& buffer, int model, int sampleRate) noexcept {
    if (tables && tables->rate() != 0 && tables->rate() == sampleRate) {
        // An out-of-range model becomes the library's default model.
        if (model < 0 || model >= ImpulseLibrary::modelCount) model = ImpulseLibrary::defaultModel;
        tables->bind(buffer, model);
        return;
    }
    // The library receives the model unclamped and does its own selection.
    ImpulseLibrary::selectImpulse(buffer, model, sampleRate);
}
