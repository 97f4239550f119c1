// Cost of the user-impulse engine (one side, mono) beside the built-in "Norm" engine (both sides in
// one stereo engine), one second of audio at 48 kHz per iteration. "realtime" is seconds of audio per
// second of processing; the user engine's goal is a 200 ms impulse at no more than twice Norm's cost
// per side, i.e. a realtime factor of at least Norm's stereo one.
#include "cabinet/BlockConvolver.h"
#include "cabinet/user/PartitionedConvolver.h"
#include "tools/signals/Signals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

/// The slowest host block of 64 samples of a `range(0)` ms impulse, as the share of the block's
/// duration it takes ("worstBlockLoad"; 1 would miss the deadline on its own): the levels' transforms
/// land on block boundaries, so this is the spike a small host buffer sees. The work repeats with the
/// largest block; each block position's time is its fastest over many passes, which removes what
/// other processes on a shared machine add.
void UserImpulseWorstBlock(benchmark::State& state) {
    const auto length = static_cast<int>(state.range(0) * rate / 1000);
    std::vector<double> h = signals::noise(static_cast<std::size_t>(length), 7, 0.5);
    PartitionedConvolver engine(h.data(), length);
    const auto& x = input();
    constexpr int block = 64;
    const int period = engine.plan().largestBlock();
    std::vector<double> fastest(static_cast<std::size_t>(period / block), 1e9);
    std::vector<double> out(block);
    for (auto _ : state) {
        for (std::size_t position = 0; position < fastest.size(); ++position) {
            const auto begin = std::chrono::steady_clock::now();
            engine.processBlock(&x[position * block], out.data(), block);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
            fastest[position] = std::min(fastest[position], took.count());
            benchmark::DoNotOptimize(out.data());
        }
    }
    const double worst = *std::max_element(fastest.begin(), fastest.end());
    state.counters["worstBlockLoad"] = worst / (static_cast<double>(block) / rate);
    state.counters["largestBlock"] = period;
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
BENCHMARK(UserImpulseWorstBlock)
    ->ArgName("milliseconds")
    ->Arg(200)
    ->Arg(1000)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);
