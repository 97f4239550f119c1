// Prints, per oversampling factor, the energy below 20 kHz lying off a driven sine's harmonic grid
// relative to all of it (1, 2.5 and 4 kHz at 48 kHz; Gain 1, LS1Push 4, LS2Push 8, cabinets off), and
// the low-drive response at the third-octave centres from 80 Hz to 5 kHz relative to 1x. Runs the
// built bundle (or the bundle named on the command line) through the VST3 ABI in 256-frame blocks, as
// a host does.
#include "host/PluginModule.h"
#include "host/ProcessingSession.h"
#include "tools/signals/Aliasing.h"
#include "tools/signals/Signals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace cobalt::host;

constexpr double rate = 48000.0;
constexpr int32 block = 256;
const char* const factorNames[] = {"1x", "2x", "4x", "8x"};

/// One instance with its settings, running a mono signal on both inputs; the left output back.
std::vector<double> render(PluginModule& module, const std::vector<std::pair<const char*, double>>& settings,
                           const std::vector<double>& signal) {
    PluginInstance instance(module, module.firstAudioClass());
    SessionConfig config;
    config.sampleRate = rate;
    config.maxBlockSize = block;
    ProcessingSession session(instance, config);
    for (const auto& [title, plain] : settings) {
        const ParamID id = instance.parameterByTitle(title);
        const ParamValue normalized = instance.controller()->plainParamToNormalized(id, plain);
        instance.controller()->setParamNormalized(id, normalized);
        session.nextChanges().add(id, 0, normalized);
    }
    std::vector<float> input(signal.begin(), signal.end());
    std::vector<float> left(signal.size()), right(signal.size());
    for (std::size_t first = 0; first + block <= signal.size(); first += block) {
        float* in[2] = {input.data() + first, input.data() + first};
        float* out[2] = {left.data() + first, right.data() + first};
        session.process(in, out, block);
    }
    return std::vector<double>(left.begin(), left.end());
}

std::size_t wholeBlocks(std::size_t frames) { return (frames + block - 1) / block * block; }

}  // namespace

int main(int argc, char** argv) {
    // Another build's bundle may be named, to set its table beside this one's.
    PluginModule module(argc > 1 ? argv[1] : COBALT_BUNDLE);
    const std::size_t length = wholeBlocks(aliasing::windowLength + 24000);  // half a second to settle

    std::printf(
        "Inharmonic energy below 20 kHz relative to the total, dB (Gain 1, LS1Push 4, LS2Push 8, "
        "cabinets off, sine at -6 dBFS, 48 kHz)\n");
    std::printf("%-8s %10s %10s %10s   %s\n", "factor", "1 kHz", "2.5 kHz", "4 kHz", "lower than at 1x by");
    double first[3] = {};
    for (int entry = 0; entry < 4; ++entry) {
        std::printf("%-8s", factorNames[entry]);
        double shares[3] = {};
        int column = 0;
        for (const double near : {1000.0, 2500.0, 4000.0}) {
            const double tone = aliasing::binTone(near, rate);
            const auto out = render(
                module, {{"CabsONOFF", 0}, {"Gain", 1.0}, {"LS1Push", 4.0}, {"LS2Push", 8.0}, {"Oversampling", entry}},
                signals::sine(length, tone, rate, 0.5));
            const double share = aliasing::inharmonicShareDb(out, rate, tone);
            if (entry == 0) first[column] = share;
            shares[column++] = share;
            std::printf(" %10.1f", share);
        }
        if (entry > 0)
            std::printf("   %.1f, %.1f, %.1f dB", first[0] - shares[0], first[1] - shares[1], first[2] - shares[2]);
        std::printf("\n");
    }

    std::printf("\nLow-drive response (defaults, cabinets off, sine at -40 dBFS) relative to 1x, dB\n");
    std::printf("%-8s", "Hz");
    for (int entry = 1; entry < 4; ++entry) std::printf(" %8s", factorNames[entry]);
    std::printf("\n");
    double worst = 0.0;
    for (const double centre : {80.0, 100.0, 125.0, 160.0, 200.0, 250.0, 315.0, 400.0, 500.0, 630.0, 800.0, 1000.0,
                                1250.0, 1600.0, 2000.0, 2500.0, 3150.0, 4000.0, 5000.0}) {
        const double tone = aliasing::binTone(centre, rate);
        const auto input = signals::sine(length, tone, rate, 0.01);
        double levels[4] = {};
        for (int entry = 0; entry < 4; ++entry)
            levels[entry] =
                aliasing::toneLevelDb(render(module, {{"CabsONOFF", 0}, {"Oversampling", entry}}, input), rate, tone);
        std::printf("%-8.0f", centre);
        for (int entry = 1; entry < 4; ++entry) {
            std::printf(" %8.3f", levels[entry] - levels[0]);
            worst = std::max(worst, std::fabs(levels[entry] - levels[0]));
        }
        std::printf("\n");
    }
    std::printf("largest difference from 1x: %.3f dB\n", worst);
    return 0;
}
