// Soak render: an hour of audio (offline, as fast as it goes) through the plug-in loaded from its
// bundle, every cabinet mode in turn, every continuous parameter swept by its own slow triangle and
// the list controls re-drawn at every segment. Checks that every sample is finite and the level stays
// bounded, and reports peak and loudness per segment and the realtime factor. Not part of ctest.
//
//   soak_render [--seconds S] [--rate R] [--block N] [--seed N] [--bound PEAK] [BUNDLE]
#include "host/PluginModule.h"
#include "host/ProcessingSession.h"
#include "tools/signals/Signals.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace cobalt::host;

// Each field has a default, so a run with no arguments renders an hour at 48 kHz in blocks of 512
// against the COBALT_BUNDLE path.
struct Options {
    std::string bundle = COBALT_BUNDLE;
    double seconds = 3600.0;
    double rate = 48000.0;
    int32 block = 512;
    unsigned seed = 1;
    double bound = 1000.0;  ///< largest acceptable output peak (+60 dBFS: the amplifier never clips)
};

// Any argument that is not one of the five flags, a misspelt flag included, is taken as the bundle
// path; the last such argument wins.
Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Takes the following argument as a number; a flag with nothing after it exits with status
        // 2. std::atof returns 0 for text that is not a number.
        auto next = [&]() -> double {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "soak_render: %s needs a value\n", argument.c_str());
                std::exit(2);
            }
            return std::atof(argv[++i]);
        };
        if (argument == "--seconds") options.seconds = next();
        else if (argument == "--rate") options.rate = next();
        else if (argument == "--block") options.block = static_cast<int32>(next());
        else if (argument == "--seed") options.seed = static_cast<unsigned>(next());
        else if (argument == "--bound") options.bound = next();
        else options.bundle = argument;
    }
    return options;
}

/// A triangle between 0 and 1 with its own period and phase.
struct Sweep {
    ParamID id;
    double periodSeconds;
    double phase;
    // The cycle position is seconds/period plus phase, wrapped to [0, 1): period 40 s with phase
    // 0.25 gives 0.5 at 0 s and the peak 1.0 at 10 s.
    double at(double seconds) const {
        const double position = std::fmod(seconds / periodSeconds + phase, 1.0);
        return position < 0.5 ? 2.0 * position : 2.0 - 2.0 * position;
    }
};

// Silence gives negative infinity instead of calling log10(0); a level of 1000 gives 60 dB.
double decibels(double level) { return level > 0.0 ? 20.0 * std::log10(level) : -INFINITY; }

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    PluginModule module(options.bundle);
    PluginInstance plugin(module, module.firstAudioClass());
    // One seeded generator drives sweep periods, phases and every list draw, so a seed repeats its
    // run for the same parameter list.
    std::mt19937 random(options.seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    // Continuous parameters sweep; lists are re-drawn per segment, the cabinet mode cycles.
    std::vector<Sweep> sweeps;
    std::vector<ParameterInfo> lists;
    ParamID toneMode = 0;
    ParamID cabinets = 0;
    int32 toneModes = 0;
    // Read-only, bypass and program-change parameters are skipped and the two known titles set
    // aside; zero-step parameters sweep with a period drawn from 10 to 120 s, and any other step
    // count is a list.
    for (const ParameterInfo& info : plugin.parameterInfos()) {
        if (info.flags & (ParameterInfo::kIsReadOnly | ParameterInfo::kIsBypass | ParameterInfo::kIsProgramChange))
            continue;
        const std::string title = toUtf8(info.title);
        if (title == "ToneMode") {
            toneMode = info.id;
            // N steps means N + 1 values: a stepCount of 2 gives three modes.
            toneModes = info.stepCount + 1;
        } else if (title == "CabsONOFF") {
            cabinets = info.id;
        } else if (info.stepCount == 0) {
            sweeps.push_back({info.id, 10.0 + 110.0 * unit(random), unit(random)});
        } else {
            lists.push_back(info);
        }
    }
    // With no modes there would be zero segments; status 2 keeps this apart from a failed soak.
    if (toneModes == 0) {
        std::fprintf(stderr, "soak_render: the plug-in has no ToneMode parameter\n");
        return 2;
    }

    SessionConfig config;
    config.sampleRate = options.rate;
    config.maxBlockSize = options.block;
    ProcessingSession session(plugin, config);

    // Input: a looped guitar riff over a quiet noise bed, a different bed on each side.
    const std::vector<double> riff = signals::guitarRiff(options.rate, 20.0, 0.5, options.seed);
    const std::vector<double> bedLeft = signals::noise(riff.size(), options.seed + 1, 0.03);
    const std::vector<double> bedRight = signals::noise(riff.size(), options.seed + 2, 0.03);
    std::vector<float> inLeft(static_cast<size_t>(options.block)), inRight(inLeft.size());
    std::vector<float> outLeft(inLeft.size()), outRight(inLeft.size());
    float* in[2] = {inLeft.data(), inRight.data()};
    float* out[2] = {outLeft.data(), outRight.data()};

    const auto totalFrames = static_cast<long long>(options.seconds * options.rate);
    // Four segments per mode, so each mode comes round four times: three modes over 3600 s at 48
    // kHz give 12 segments of 14,400,000 frames. The floor of one frame keeps the division below
    // from dividing by zero when there are fewer frames than segments.
    const int segments = 4 * toneModes;
    const long long segmentFrames = std::max<long long>(1, totalFrames / segments);
    long long nonFinite = 0;
    double peak = 0.0;
    // RMS of the loudest complete second over both channels; a trailing partial second is not
    // scored.
    double loudestSecond = 0.0;
    double segmentPeak = 0.0;
    double secondEnergy = 0.0;
    long long secondFrames = 0;
    size_t riffAt = 0;
    int current = -1;
    // Prints the segment just finished, 1-based with its mode, and restarts its peak, so it must
    // run before current moves on.
    auto reportSegment = [&] {
        std::printf("  segment %2d  ToneMode %d  peak %7.1f dBFS\n", current + 1, current % toneModes,
                    decibels(segmentPeak));
        std::fflush(stdout);
        segmentPeak = 0.0;
    };
    // The clock starts after loading, session setup and signal generation, so the realtime factor
    // covers processing alone.
    const auto started = std::chrono::steady_clock::now();

    std::printf("soak: %.0f s at %.0f Hz in blocks of %d, %zu swept parameters, %zu lists, %d segments\n",
                options.seconds, options.rate, options.block, sweeps.size(), lists.size(), segments);
    for (long long done = 0; done < totalFrames;) {
        // Segments change only at block starts; the last one also takes the frames left by the
        // integer division.
        const int segment = static_cast<int>(std::min<long long>(done / segmentFrames, segments - 1));
        if (segment != current) {
            if (current >= 0) reportSegment();
            current = segment;
            const int32 mode = segment % toneModes;
            // The mode index is normalised over its steps: with three modes, mode 1 is sent as 0.5
            // and mode 2 as 1.0. The cabinets are switched on at every segment when that parameter
            // exists.
            session.nextChanges().add(toneMode, 0, toneModes > 1 ? static_cast<double>(mode) / (toneModes - 1) : 0.0);
            if (cabinets) session.nextChanges().add(cabinets, 0, 1.0);
            // Each list gets a uniform step, floor(u·(steps+1))/steps: with 3 steps, u = 0.8 gives
            // step 3, sent as 1.0. stepCount is never zero here, since zero-step parameters went
            // to the sweeps.
            for (const ParameterInfo& list : lists)
                session.nextChanges().add(list.id, 0, std::floor(unit(random) * (list.stepCount + 1)) / list.stepCount);
        }
        const double now = static_cast<double>(done) / options.rate;
        // Sweeps are sampled once per block at offset 0, so each continuous parameter moves in
        // block-sized steps.
        for (const Sweep& sweep : sweeps) session.nextChanges().add(sweep.id, 0, sweep.at(now));

        const auto frames = static_cast<int32>(std::min<long long>(options.block, totalFrames - done));
        // The index wraps at the riff length, which the beds share, so riff and beds loop together
        // across blocks.
        for (int32 i = 0; i < frames; ++i, riffAt = (riffAt + 1) % riff.size()) {
            inLeft[static_cast<size_t>(i)] = static_cast<float>(riff[riffAt] + bedLeft[riffAt]);
            inRight[static_cast<size_t>(i)] = static_cast<float>(riff[riffAt] + bedRight[riffAt]);
        }
        session.process(in, out, frames);
        for (int32 i = 0; i < frames; ++i) {
            for (const float sample : {outLeft[static_cast<size_t>(i)], outRight[static_cast<size_t>(i)]}) {
                // Non-finite samples are counted and kept out of the peak and energy, so the level
                // figures still describe the finite output.
                if (!std::isfinite(sample)) {
                    ++nonFinite;
                    continue;
                }
                const double magnitude = std::fabs(static_cast<double>(sample));
                peak = std::max(peak, magnitude);
                segmentPeak = std::max(segmentPeak, magnitude);
                secondEnergy += magnitude * magnitude;
            }
            // Both channels' energy is summed, hence twice the frame count: a constant 0.5 on both
            // sides gives an RMS of 0.5 (about −6 dBFS). A fractional rate is truncated to whole
            // frames per second.
            if (++secondFrames == static_cast<long long>(options.rate)) {
                loudestSecond =
                    std::max(loudestSecond, std::sqrt(secondEnergy / (2.0 * static_cast<double>(secondFrames))));
                secondEnergy = 0.0;
                secondFrames = 0;
            }
        }
        done += frames;
    }
    // Reports the final segment, which no segment change follows.
    reportSegment();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // An hour of audio rendered in 120 s of wall time reports a factor of 30.
    std::printf("audio %.0f s in %.1f s wall: realtime factor %.1f\n", options.seconds, wall, options.seconds / wall);
    std::printf("non-finite samples %lld, peak %.1f dBFS (%.3g), loudest second %.1f dBFS RMS, bound %.1f dBFS\n",
                nonFinite, decibels(peak), peak, decibels(loudestSecond), decibels(options.bound));
    // Passes only with no non-finite sample and a peak at or below the bound; exit status is 0 for
    // pass, 1 for fail and 2 for a usage problem.
    const bool ok = nonFinite == 0 && peak <= options.bound;
    std::printf("%s\n", ok ? "soak passed" : "soak FAILED");
    return ok ? 0 : 1;
}
