// Cost of each cabinet engine per stereo sample. Each benchmark processes one second of stereo audio
// at 48 kHz per iteration and reports "realtime": seconds of audio per second of processing
// (a realtime factor; 100 means the engine uses 1 % of one core).
#include "cabinet/BlockConvolver.h"
#include "cabinet/DirectConvolver.h"
#include "tools/signals/Signals.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int rate = 48000;
constexpr int impulseLength = 2176;

const std::vector<double>& input() {
    static const std::vector<double> samples = signals::noise(rate, 3, 0.5);
    return samples;
}

template <typename Process>
void runOneSecond(benchmark::State& state, Process process) {
    const auto& x = input();
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < rate; ++i) sum += process(x[i], x[rate - 1 - i]);
        benchmark::DoNotOptimize(sum);
    }
    // one iteration is one second of audio: iterations per second of processing is the realtime factor
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(state.iterations() * rate);
}

void DirectConvolverZLCrude(benchmark::State& state) {
    DirectConvolver direct(5, 5, rate, impulseLength, 128, 0);
    runOneSecond(state, [&](double left, double right) {
        direct.process(left, right);
        return direct.leftOutput() + direct.rightOutput();
    });
}

void BlockConvolverNorm(benchmark::State& state) {
    BlockConvolver block(5, 5, rate, impulseLength, 2048, 64, 0);
    runOneSecond(state, [&](double left, double right) {
        block.process(left, right);
        return block.leftOutput() + block.rightOutput();
    });
}

void DirectAndBlockZLNorm(benchmark::State& state) {
    DirectConvolver direct(5, 5, rate, impulseLength, 128, 0);
    BlockConvolver tail(5, 5, rate, impulseLength, 2048, 64, 128);
    runOneSecond(state, [&](double left, double right) {
        direct.process(left, right);
        tail.process(left, right);
        return direct.leftOutput() + tail.leftOutput() + direct.rightOutput() + tail.rightOutput();
    });
}

}  // namespace

BENCHMARK(DirectConvolverZLCrude)->Unit(benchmark::kMillisecond);
BENCHMARK(BlockConvolverNorm)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectAndBlockZLNorm)->Unit(benchmark::kMillisecond);
