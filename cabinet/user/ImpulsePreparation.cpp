/*
 * Measures an impulse's mean spectral energy in a midband and across the audible band, and scales
 * a user impulse so its midband energy matches the median of the built-in cabinets. The scale is
 * capped so its whole-band energy exceeds the built-in median by at most the headroom factor.
 * prepareUserImpulse then resamples the impulse to the host rate with libsamplerate when the rates
 * differ and applies that gain times fileRate / hostRate. The built-in median is computed once, on
 * first use, and reused. Errors come back as text in the result, never as exceptions.
 */
#include "cabinet/user/ImpulsePreparation.h"

#include "cabinet/ImpulseLibrary.h"
#include "cabinet/user/SplitRealFft.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double bandLowHz = 100.0;
constexpr double bandHighHz = 5000.0;
constexpr double wholeLowHz = 20.0;
constexpr double wholeHighHz = 20000.0;
/// The whole-band energy may exceed the built-in median by this factor (+9 dB) at most.
constexpr double wholeBandHeadroom = 7.943;

double meanEnergy(const AlignedDoubles& real, const AlignedDoubles& imag, double binHz, double lowHz, double highHz) {
    // Bins from ceil(low / binHz) to floor(high / binHz), the last capped at the final bin: at
    // 44100 Hz with 32768 points binHz is about 1.346, so 100 to 5000 Hz covers bins 75 to 3714.
    const auto first = static_cast<std::size_t>(std::ceil(lowHz / binHz));
    const auto last = std::min(real.size() - 1, static_cast<std::size_t>(std::floor(highHz / binHz)));
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t k = first; k <= last; ++k, ++count) sum += real[k] * real[k] + imag[k] * imag[k];
    // An empty range (first past last) gives 0.
    return count ? sum / static_cast<double>(count) : 0.0;
}

}  // namespace

ImpulseLevel measureImpulseLevel(const double* samples, std::size_t count, int rate) {
    // Zero-padded to a resolution of 2 Hz or finer, whatever the impulse's length.
    std::size_t size = 2;
    while (size < count || size < static_cast<std::size_t>(rate) / 2) size *= 2;
    SplitRealFft transform(static_cast<int>(size));
    AlignedDoubles padded(size);
    std::copy(samples, samples + count, padded.data());
    AlignedDoubles real(static_cast<std::size_t>(transform.bins()));
    AlignedDoubles imag(static_cast<std::size_t>(transform.bins()));
    transform.forward(padded.data(), real.data(), imag.data());
    const double binHz = static_cast<double>(rate) / static_cast<double>(size);
    return {meanEnergy(real, imag, binHz, bandLowHz, bandHighHz),
            meanEnergy(real, imag, binHz, wholeLowHz, std::min(wholeHighHz, rate / 2.0))};
}

const ImpulseLevel& builtInCabinetLevel() {
    static const ImpulseLevel median = [] {
        std::vector<double> band, whole;
        for (int model = 0; model < ImpulseLibrary::modelCount; ++model) {
            const ImpulseLevel level =
                measureImpulseLevel(ImpulseLibrary::table(model, 0), ImpulseLibrary::impulseLength, 44100);
            band.push_back(level.band);
            whole.push_back(level.wholeBand);
        }
        // For an even count this is the upper middle value; band and whole band are ordered
        // separately, so their medians may come from different models.
        const auto middle = band.size() / 2;
        std::nth_element(band.begin(), band.begin() + static_cast<std::ptrdiff_t>(middle), band.end());
        std::nth_element(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(middle), whole.end());
        return ImpulseLevel{band[middle], whole[middle]};
    }();
    return median;
}

double levelGain(const UserImpulse& impulse) {
    const std::vector<double> samples(impulse.samples.begin(), impulse.samples.end());
    const ImpulseLevel level = measureImpulseLevel(samples.data(), samples.size(), impulse.fileRate);
    const ImpulseLevel& reference = builtInCabinetLevel();
    // Energies are squared magnitudes, so their ratio is the squared gain: reference 4 over
    // impulse 1 gives 4, i.e. gain 2. A whole band of 2 against a reference of 1 caps it at 7.943
    // × 0.5 ≈ 3.97, gain ≈ 1.99.
    double gainSquared = level.band > 0.0 ? reference.band / level.band : 0.0;
    if (level.wholeBand > 0.0)
        gainSquared = std::min(gainSquared, wholeBandHeadroom * reference.wholeBand / level.wholeBand);
    // With no energy from 20 Hz up at all (a lone sample at the Nyquist frequency) only the cap of
    // the whole band can serve; such an impulse plays as it is.
    if (!(gainSquared > 0.0) || !std::isfinite(gainSquared)) return 1.0;
    return std::sqrt(gainSquared);
}

PreparedImpulse prepareUserImpulse(const UserImpulse& impulse, int hostRate) {
    PreparedImpulse prepared;
    // A rate of 0 or less would divide by zero below, so it is reported instead.
    if (hostRate <= 0) {
        prepared.error = impulse.name + ": no host sample rate to prepare it for";
        return prepared;
    }
    // E.g. a 48000 Hz impulse at a 96000 Hz host gets half the level gain.
    const double gain = levelGain(impulse) * impulse.fileRate / static_cast<double>(hostRate);
    if (hostRate == impulse.fileRate) {
        prepared.samples.assign(impulse.samples.begin(), impulse.samples.end());
    } else {
        const double ratio = static_cast<double>(hostRate) / impulse.fileRate;
        // Room for ceil(length × ratio) frames.
        std::vector<float> output(
            static_cast<std::size_t>(std::ceil(static_cast<double>(impulse.samples.size()) * ratio)), 0.0f);
        SRC_DATA data{};
        data.data_in = impulse.samples.data();
        data.input_frames = static_cast<long>(impulse.samples.size());
        data.data_out = output.data();
        data.output_frames = static_cast<long>(output.size());
        data.src_ratio = ratio;
        // A nonzero code is turned into the error text by src_strerror.
        if (const int failure = src_simple(&data, SRC_SINC_BEST_QUALITY, 1)) {
            prepared.error = impulse.name + ": resampling failed (" + src_strerror(failure) + ")";
            return prepared;
        }
        // Trimmed to the frames actually generated, but at least one, so a prepared impulse is
        // never empty.
        output.resize(static_cast<std::size_t>(std::max(1L, data.output_frames_gen)));
        prepared.samples.assign(output.begin(), output.end());
    }
    // The gain is applied after resampling on both paths.
    for (double& sample : prepared.samples) sample *= gain;
    return prepared;
}
