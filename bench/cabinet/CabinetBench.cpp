// The cabinet stage at rates above and away from the band rates: cost per mode (one second of stereo
// audio per iteration, "realtime" = seconds of audio per second of processing), what a change to a
// resampled rate costs ("changes" per second), and the memory the stage holds ("bytes" allocated when
// it is built, sized for the highest rate it accepts).
#include "cabinet/Cabinet.h"
#include "tools/signals/Signals.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

namespace {

/// Bytes the C library's allocator has handed out and not taken back (heap and mapped blocks).
double bytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

/// Arguments: rate, mode (0 ZLCrude, 1 Norm, 2 ZLNorm).
void CabinetMode(benchmark::State& state) {
    const auto rate = static_cast<int>(state.range(0));
    const auto mode = static_cast<int>(state.range(1));
    Cabinet cabinet(5, 5, 44100);
    cabinet.reset(5, 5, rate);
    const std::vector<double> x = signals::noise(static_cast<std::size_t>(rate), 3, 0.5);
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < rate; ++i) {
            double left = x[static_cast<std::size_t>(i)], right = x[static_cast<std::size_t>(rate - 1 - i)];
            cabinet.process(mode, left, right);
            sum += left + right;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

/// A host changing between two resampled rates: every model's table is resampled each time.
void CabinetRateChange(benchmark::State& state) {
    Cabinet cabinet(5, 5, 44100);
    int turn = 0;
    for (auto _ : state) benchmark::DoNotOptimize(cabinet.reset(5, 5, ++turn % 2 ? 32000 : 176400));
    state.counters["changes"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void CabinetMemory(benchmark::State& state) {
    double bytes = 0.0;
    for (auto _ : state) {
        const double before = bytesInUse();
        auto cabinet = std::make_unique<Cabinet>(5, 5, 44100);
        bytes = bytesInUse() - before;
        benchmark::DoNotOptimize(cabinet.get());
    }
    state.counters["bytes"] = bytes;
}

}  // namespace

BENCHMARK(CabinetMode)
    ->ArgsProduct({{48000, 192000, 384000}, {0, 1, 2}})
    ->ArgNames({"rate", "mode"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CabinetRateChange)->Unit(benchmark::kMillisecond);
BENCHMARK(CabinetMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
