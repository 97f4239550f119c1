// Cost of the user-impulse engine (one side, mono) beside the built-in "Norm" engine (both sides in
// one stereo engine), one second of audio at 48 kHz per iteration. "realtime" is seconds of audio per
// second of processing; the user engine's goal is a 200 ms impulse at no more than twice Norm's cost
// per side, i.e. a realtime factor of at least Norm's stereo one.
#include "cabinet/BlockConvolver.h"
#include "cabinet/user/PartitionedConvolver.h"
#include "tools/signals/Signals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int rate = 48000;

const std::vector<double>& input() {
    static const std::vector<double> samples = signals::noise(rate, 3, 0.5);
    return samples;
}

void reportRealtime(benchmark::State& state) {
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

/// The built-in Norm engine, both sides at once (per side: half its cost).
void NormStereo(benchmark::State& state) {
    BlockConvolver block(5, 5, rate, 2176, 2048, 64, 0);
    const auto& x = input();
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < rate; ++i) {
            block.process(x[i], x[rate - 1 - i]);
            sum += block.leftOutput() + block.rightOutput();
        }
        benchmark::DoNotOptimize(sum);
    }
    reportRealtime(state);
}

/// A user impulse of `range(0)` microseconds at the engine's rate (48 kHz), one side.
void UserImpulseMono(benchmark::State& state) {
    const auto length = static_cast<int>(state.range(0) * rate / 1000000);
    std::vector<double> h = signals::noise(static_cast<std::size_t>(length), 7, 0.5);
    for (int n = 0; n < length; ++n) h[n] *= std::exp(-5.0 * n / length);
    PartitionedConvolver engine(h.data(), length);
    const auto& x = input();
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < rate; ++i) sum += engine.process(x[i]);
        benchmark::DoNotOptimize(sum);
    }
    reportRealtime(state);
    state.counters["costModel"] = engine.plan().costPerSample;
}

}  // namespace

BENCHMARK(NormStereo)->Unit(benchmark::kMillisecond);
BENCHMARK(UserImpulseMono)
    ->ArgName("microseconds")
    ->Arg(20000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
