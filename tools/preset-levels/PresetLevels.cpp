// Measures every program of the plug-in's factory library through its VST3 interfaces: integrated
// loudness (EBU R128) and sample peak on a reference riff peaking at -6 dBFS (a bass riff for the
// Bass category), the third-octave spectrum of that render and the inharmonic share of a 1 kHz sine
// (its drive). Prints the table and checks it: every preset within 1.5 LU of the library's median,
// every peak below -1 dBFS, and every pair distinct (spectra 2 dB apart in some band, or drives
// 6 dB apart). Exits 1 when a check fails.
//
// Usage: cobalt-preset-levels BUNDLE [--suggest]
//   --suggest  also prints, per preset, the Volume factor that would bring it to the median
#include "host/PluginModule.h"
#include "host/ProcessingSession.h"
#include "parameters/FactoryLibrary.h"
#include "tools/signals/Fft.h"
#include "tools/signals/Signals.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using cobalt::host::PluginInstance;
using cobalt::host::PluginModule;
using cobalt::host::ProcessingSession;
using cobalt::host::SessionConfig;

namespace {

// Also the rate used to turn FFT bins into Hz and to set up the loudness meter.
constexpr double rate = 48000.0;
constexpr int32 block = 512;
constexpr double riffSeconds = 8.0;
// 20·log10(0.5) ≈ -6.02 dBFS.
constexpr double referencePeak = 0.5;  // -6 dBFS
constexpr double levelWindow = 1.5;    // LU either side of the median
constexpr double peakLimitDb = -1.0;
constexpr double spectrumApartDb = 2.0;
constexpr double driveApartDb = 6.0;

struct Measured {
    std::string name, category;
    double lufs = 0.0, peakDb = 0.0, driveDb = 0.0;
    std::vector<double> bands;  ///< third-octave levels relative to the render's total power, dB
};

/// Category of every preset of the library text, by name ("Factory Preset" has none).
std::map<std::string, std::string> categories() {
    // Reads the library as sections: a "[name]" line sets the current preset, and a later line
    // starting exactly with "category = " files its value under that name.
    std::map<std::string, std::string> result;
    std::istringstream lines(factoryLibraryText());
    std::string line, name;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.front() == '[' && line.back() == ']') name = line.substr(1, line.size() - 2);
        const std::string key = "category = ";
        // This is a prefix test, so lines with other spacing around "=" are not matched.
        if (line.rfind(key, 0) == 0) result[name] = line.substr(key.size());
    }
    return result;
}

// Thresholds on the inharmonic share: -12 dB is "crunch" and -25 dB is "clean".
std::string driveClass(double driveDb) {
    if (driveDb > -10.0) return "high gain";
    if (driveDb > -15.0) return "crunch";
    if (driveDb > -20.0) return "edge";
    return "clean";
}

/// Renders `signal` on both inputs with the program at `normalized` selected.
std::vector<std::vector<float>> render(PluginModule& module, ParamID presets, double normalized,
                                       const std::vector<double>& signal) {
    // A fresh instance per render keeps state from one program or signal out of the next.
    PluginInstance plugin(module, module.firstAudioClass());
    SessionConfig config;
    config.sampleRate = rate;
    config.maxBlockSize = block;
    ProcessingSession session(plugin, config);
    plugin.controller()->setParamNormalized(presets, normalized);
    // The controller is told, and the same value is also queued as a change at sample offset 0, so
    // the processor has switched programs before the first sample.
    session.nextChanges().add(presets, 0, normalized);
    // The double signal is narrowed to float and fed identically to both inputs.
    const std::vector<float> input(signal.begin(), signal.end());
    return session.render({input, input}, block);
}

double loudness(const std::vector<std::vector<float>>& out) {
    ebur128_state* state = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I);
    const std::size_t frames = out[0].size();
    std::vector<float> interleaved(frames * 2);
    for (std::size_t n = 0; n < frames; ++n) {
        interleaved[2 * n] = out[0][n];
        interleaved[2 * n + 1] = out[1][n];
    }
    // libebur128 takes frames interleaved left, right.
    ebur128_add_frames_float(state, interleaved.data(), frames);
    double lufs = -HUGE_VAL;
    ebur128_loudness_global(state, &lufs);
    ebur128_destroy(&state);
    return lufs;
}

double peakDb(const std::vector<std::vector<float>>& out) {
    float top = 0.0f;
    for (const auto& channel : out)
        for (float s : channel) top = std::max(top, std::fabs(s));
    // The 1e-12 floor makes an all-silent render read -240 dB rather than minus infinity.
    return 20.0 * std::log10(std::max(1e-12, static_cast<double>(top)));
}

/// Averaged power spectrum of both channels in frames of `size` with a Hann window.
std::vector<double> powerSpectrum(const std::vector<std::vector<float>>& out, std::size_t size, std::size_t from) {
    constexpr double pi = 3.14159265358979323846;
    std::vector<double> power(size / 2 + 1, 0.0);
    for (const auto& channel : out)
        for (std::size_t start = from; start + size <= channel.size(); start += size / 2) {
            std::vector<std::complex<double>> x(size);
            for (std::size_t n = 0; n < size; ++n)
                x[n] = channel[start + n] *
                       (0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(n) / static_cast<double>(size)));
            signals::fft(x);
            for (std::size_t k = 0; k < power.size(); ++k) power[k] += std::norm(x[k]);
        }
    return power;
}

std::vector<double> thirdOctaveBands(const std::vector<std::vector<float>>& out) {
    // At 48 kHz one bin is about 5.86 Hz.
    constexpr std::size_t size = 8192;
    const std::vector<double> power = powerSpectrum(out, size, 0);
    double total = 1e-30;
    for (double p : power) total += p;
    std::vector<double> bands;
    // i = -16 gives a centre of about 24.8 Hz and i = 11 about 12.7 kHz: 28 bands in all.
    for (int i = -16; i <= 11; ++i) {  // 25 Hz .. 12.5 kHz around 1 kHz
        const double centre = 1000.0 * std::pow(2.0, i / 3.0);
        // Edges at ±1/6 octave let adjacent bands meet without overlap.
        const double low = centre * std::pow(2.0, -1.0 / 6.0), high = centre * std::pow(2.0, 1.0 / 6.0);
        double sum = 1e-30;
        for (std::size_t k = 1; k < power.size(); ++k) {
            const double hz = static_cast<double>(k) * rate / size;
            if (hz >= low && hz < high) sum += power[k];
        }
        // Dividing by the render's total power removes overall level, so presets differing only in
        // volume get equal bands.
        bands.push_back(10.0 * std::log10(sum / total));
    }
    return bands;
}

/// Power outside the fundamental of a 1 kHz sine's render, relative to all of it, in dB.
double inharmonicShare(const std::vector<std::vector<float>>& out) {
    constexpr std::size_t size = 16384;
    // Analysis starts 0.5 s (24,000 samples) in, so the opening of the sine's render is excluded.
    const std::vector<double> power = powerSpectrum(out, size, static_cast<std::size_t>(0.5 * rate));
    // round(1000 × 16384 / 48000) = round(341.33) = 341.
    const auto fundamental = static_cast<std::size_t>(std::lround(1000.0 * size / rate));
    double inside = 0.0, rest = 1e-30;
    for (std::size_t k = 3; k < power.size(); ++k)
        (k + 3 >= fundamental && k <= fundamental + 3 ? inside : rest) += power[k];
    // If 1% of the power lies outside the fundamental, this gives -20 dB; the 1e-30 start keeps a
    // pure sine finite.
    return 10.0 * std::log10(rest / (inside + rest));
}

int run(const std::string& bundle, bool suggest) {
    PluginModule module(bundle);
    ParamID presets = 0;
    int32 steps = 0;
    {
        // This instance lives only long enough to find the program-change parameter and its step
        // count.
        PluginInstance probe(module, module.firstAudioClass());
        if (!probe.findParameterWithFlag(ParameterInfo::kIsProgramChange, presets)) {
            std::cerr << "preset-levels: the plug-in offers no presets\n";
            return 1;
        }
        for (const ParameterInfo& info : probe.parameterInfos())
            if (info.id == presets) steps = info.stepCount;
    }
    const auto categoryOf = categories();
    const std::vector<double> guitar = signals::guitarRiff(rate, riffSeconds, referencePeak);
    const std::vector<double> bass = signals::bassRiff(rate, riffSeconds, referencePeak);
    const std::vector<double> sine = signals::sine(static_cast<std::size_t>(1.0 * rate), 1000.0, rate, referencePeak);

    std::vector<Measured> table;
    PluginInstance namer(module, module.firstAudioClass());
    // A step count of n means n + 1 programs, so with steps = 40, p = 10 selects normalized 0.25.
    for (int32 p = 0; p <= steps; ++p) {
        const double normalized = steps > 0 ? static_cast<double>(p) / steps : 0.0;
        String128 name16{};
        namer.controller()->getParamStringByValue(presets, normalized, name16);
        Measured m;
        m.name = cobalt::host::toUtf8(name16);
        const auto found = categoryOf.find(m.name);
        // Names missing from the library text, such as the unlisted default program, fall back to
        // "Factory".
        m.category = found != categoryOf.end() ? found->second : "Factory";
        const auto riff = render(module, presets, normalized, m.category == "Bass" ? bass : guitar);
        m.lufs = loudness(riff);
        m.peakDb = peakDb(riff);
        m.bands = thirdOctaveBands(riff);
        // Drive is measured on a separate render of the 1 kHz sine, independent of the riff.
        m.driveDb = inharmonicShare(render(module, presets, normalized, sine));
        table.push_back(m);
    }

    std::vector<double> levels;
    for (const Measured& m : table) levels.push_back(m.lufs);
    std::sort(levels.begin(), levels.end());
    const std::size_t middle = levels.size() / 2;
    // With an even count the two middle values are averaged.
    const double median = levels.size() % 2 ? levels[middle] : 0.5 * (levels[middle - 1] + levels[middle]);

    int failures = 0;
    std::printf("%-30s %-16s %8s %8s %8s  %-9s %s\n", "preset", "category", "LUFS", "peak dB", "drive dB", "drive",
                "checks");
    for (const Measured& m : table) {
        std::string checks;
        if (std::fabs(m.lufs - median) > levelWindow) checks += " level";
        // Written as a negation so a NaN peak also fails.
        if (!(m.peakDb < peakLimitDb)) checks += " peak";
        if (!checks.empty()) ++failures;
        std::printf("%-30s %-16s %8.2f %8.2f %8.1f  %-9s %s", m.name.c_str(), m.category.c_str(), m.lufs, m.peakDb,
                    m.driveDb, driveClass(m.driveDb).c_str(), checks.empty() ? "ok" : ("FAIL" + checks).c_str());
        // Gain that would move the preset onto the median: a preset 2 LU above it gets 10^(-0.1) ≈
        // 0.794.
        if (suggest) std::printf("  volume x%.4f", std::pow(10.0, (median - m.lufs) / 20.0));
        std::printf("\n");
    }
    std::printf("median %.2f LUFS; window +-%.1f LU; peaks below %.1f dBFS\n", median, levelWindow, peakLimitDb);

    int closePairs = 0;
    // Every pair is compared once.
    for (std::size_t a = 0; a < table.size(); ++a)
        for (std::size_t b = a + 1; b < table.size(); ++b) {
            double apart = 0.0;
            for (std::size_t k = 0; k < table[a].bands.size(); ++k)
                apart = std::max(apart, std::fabs(table[a].bands[k] - table[b].bands[k]));
            const double driveApart = std::fabs(table[a].driveDb - table[b].driveDb);
            // A pair counts as a near-copy only when both its spectra and its drives are close.
            if (apart < spectrumApartDb && driveApart < driveApartDb) {
                ++closePairs;
                std::printf("near-copies: %s / %s (spectra %.2f dB apart at most, drives %.1f dB)\n",
                            table[a].name.c_str(), table[b].name.c_str(), apart, driveApart);
            }
        }
    std::printf("%zu presets; %d outside the level or peak bounds; %d near-copy pairs\n", table.size(), failures,
                closePairs);
    // Any level, peak or near-copy failure gives exit code 1.
    return failures == 0 && closePairs == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: cobalt-preset-levels BUNDLE [--suggest]\n";
        return 2;
    }
    try {
        // "--suggest" is recognised only as the second argument.
        return run(argv[1], argc > 2 && std::string(argv[2]) == "--suggest");
    } catch (const std::exception& error) {
        // Exceptions escaping run, such as from loading the bundle, are reported here and give
        // exit code 1.
        std::cerr << "preset-levels: " << error.what() << "\n";
        return 1;
    }
}
