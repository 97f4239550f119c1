// Live headroom: the slowest block, not the average. 64-frame stereo blocks at 48 kHz with the sides
// oversampled 4 times, a one-second user impulse on each side, and every continuous control moving
// (each block carries a point for each at its first and its last frame, swept up and down as a
// host's automation does). Each block's processing is timed on its own (the thread's processor time,
// so that other processes on the machine do not count); the program prints, as a
// share of the block's duration, the slowest block and the 99.9th percentile, each the median over
// the runs. A plain program (timing, so never a test), run by hand: build/bench/plugin/worst_block
// [runs] [seconds per run] [another build's bundle].
#include "host/HostMessage.h"
#include "host/PluginModule.h"
#include "host/ProcessingSession.h"
#include "parameters/ControlIds.h"
#include "tools/signals/Signals.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace cobalt::host;

constexpr double rate = 48000.0;
constexpr int32 block = 64;

/// A mono 32-bit float WAV file of `samples` at `rate`.
void writeWave(const std::string& path, const std::vector<double>& samples) {
    std::ofstream file(path, std::ios::binary);
    auto word = [&](std::uint32_t value, int bytes) {
        for (int b = 0; b < bytes; ++b) file.put(static_cast<char>((value >> (8 * b)) & 0xffu));
    };
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 4);
    file.write("RIFF", 4);
    word(36 + dataBytes, 4);
    file.write("WAVEfmt ", 8);
    word(16, 4);
    word(3, 2);  // IEEE float
    word(1, 2);  // one channel
    word(static_cast<std::uint32_t>(rate), 4);
    word(static_cast<std::uint32_t>(rate) * 4, 4);
    word(4, 2);
    word(32, 2);
    file.write("data", 4);
    word(dataBytes, 4);
    for (const double sample : samples) {
        const float value = static_cast<float>(sample);
        std::uint32_t bits = 0;
        static_assert(sizeof bits == sizeof value);
        std::copy_n(reinterpret_cast<const char*>(&value), 4, reinterpret_cast<char*>(&bits));
        word(bits, 4);
    }
}

/// The normalised value of a sweep up and down over 2 s at frame `frame`.
double sweepAt(std::size_t frame) {
    const double phase = static_cast<double>(frame % 96000) / 96000.0;
    return 0.1 + 0.8 * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase);
}

/// The calling thread's processor time in seconds: what a block costs, without the time other
/// processes of a shared machine take from it.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

/// The value at `share` (0 … 1) of the sorted `values`.
double quantile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::lround(share * static_cast<double>(values.size() - 1)));
    return values[index];
}

struct RunResult {
    double slowest;     ///< share of the block's duration
    double percentile;  ///< 99.9th percentile, share of the block's duration
    double median;      ///< median block, share of the block's duration
};

RunResult run(PluginModule& module, const std::string& impulsePath, double seconds) {
    PluginInstance instance(module, module.firstAudioClass());
    SessionConfig config;
    config.sampleRate = rate;
    config.maxBlockSize = block;
    config.processMode = kRealtime;
    ProcessingSession session(instance, config);
    for (int side = 0; side < 2; ++side) {
        const std::string problem = loadCabinetImpulse(instance, side, impulsePath);
        if (!problem.empty()) {
            std::fprintf(stderr, "worst_block: the impulse did not load: %s\n", problem.c_str());
            std::exit(1);
        }
    }
    const auto setPlain = [&](const char* title, double plain) {
        const ParamID id = instance.parameterByTitle(title);
        const ParamValue normalized = instance.controller()->plainParamToNormalized(id, plain);
        instance.controller()->setParamNormalized(id, normalized);
        session.nextChanges().add(id, 0, normalized);
    };
    setPlain("Oversampling", 2);  // 4x
    setPlain("CabinetL", 1);      // the user impulses
    setPlain("CabinetR", 1);
    std::vector<ParamID> moving;
    for (const ParameterInfo& info : instance.parameterInfos())
        if (!controlID::isReservedID(info.id) && info.stepCount == 0 && (info.flags & ParameterInfo::kCanAutomate) &&
            !(info.flags & ParameterInfo::kIsReadOnly))
            moving.push_back(info.id);

    const auto riff = signals::guitarRiff(rate, 2.0, 0.5, 5);
    std::vector<float> input(riff.begin(), riff.end());
    std::vector<float> left(input.size()), right(input.size());
    const auto blocks = static_cast<std::size_t>(seconds * rate / block);
    std::vector<double> times;
    times.reserve(blocks);
    std::size_t offset = 0;
    for (std::size_t b = 0; b < blocks + 64; ++b) {  // the first 64 blocks settle, untimed
        if (offset + block > input.size()) offset = 0;
        const std::size_t frame = b * block;
        for (const ParamID id : moving) {
            session.nextChanges().add(id, 0, sweepAt(frame));
            session.nextChanges().add(id, block - 1, sweepAt(frame + block - 1));
        }
        float* in[2] = {input.data() + offset, input.data() + offset};
        float* out[2] = {left.data() + offset, right.data() + offset};
        const double start = threadSeconds();
        session.process(in, out, block);
        const double end = threadSeconds();
        if (b >= 64) times.push_back(end - start);
        offset += block;
    }
    const double duration = block / rate;
    return {*std::max_element(times.begin(), times.end()) / duration, quantile(times, 0.999) / duration,
            quantile(times, 0.5) / duration};
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const double seconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 10.0;
    const std::string impulsePath = "/tmp/cobalt-worst-block-impulse.wav";
    std::vector<double> impulse = signals::noise(static_cast<std::size_t>(rate), 11, 0.5);
    for (std::size_t n = 0; n < impulse.size(); ++n) impulse[n] *= std::exp(-6.0 * static_cast<double>(n) / rate);
    writeWave(impulsePath, impulse);

    PluginModule module(argc > 3 ? argv[3] : COBALT_BUNDLE);
    std::vector<double> slowest, percentile, median;
    for (int r = 0; r < runs; ++r) {
        const RunResult result = run(module, impulsePath, seconds);
        slowest.push_back(result.slowest);
        percentile.push_back(result.percentile);
        median.push_back(result.median);
    }
    std::remove(impulsePath.c_str());
    std::printf("%-70s %9s %11s %9s\n", "block time as a share of the block's duration, median of runs", "slowest",
                "99.9th pct", "median");
    std::printf("%-70s %8.1f%% %10.1f%% %8.1f%%\n",
                "4x, 64-frame blocks, 48 kHz, every control moving, 1 s user impulse", 100.0 * quantile(slowest, 0.5),
                100.0 * quantile(percentile, 0.5), 100.0 * quantile(median, 0.5));
    return 0;
}
