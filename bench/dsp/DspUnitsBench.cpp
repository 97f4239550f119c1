// Per-sample cost of each DSP unit over a block of guitar-level noise. The "realtime" counter is
// how many times faster than real time one unit runs at 44.1 kHz.
#include "dsp/BiQuad.h"
#include "dsp/NoiseGate.h"
#include "dsp/PitchDetector.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/TransferTable.h"
#include "dsp/TubeCurves.h"
#include "dsp/TubeStage.h"
#include "dsp/VoicingDesigns.h"

#include "tools/signals/Signals.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr double rate = 44100.0;

const std::vector<double>& block() {
    static const std::vector<double> samples = signals::noise(4096, 99, 0.5);
    return samples;
}

template <typename Step>
void runBlocks(benchmark::State& state, Step step) {
    const auto& input = block();
    for (auto _ : state)
        for (double x : input) benchmark::DoNotOptimize(step(x));
    const auto samples = static_cast<double>(state.iterations()) * static_cast<double>(input.size());
    state.counters["realtime"] = benchmark::Counter(samples / rate, benchmark::Counter::kIsRate);
}

void BiQuadSection(benchmark::State& state) {
    BiQuad section;
    section.designAnalog(midBassPrototype(0.5, 0.5, 1.0, 0), rate);
    runBlocks(state, [&](double x) { return section.processSample(x); });
}

void StateVariable(benchmark::State& state) {
    StateVariableFilter filter(533.0, rate, 1.38);
    runBlocks(state, [&](double x) {
        filter.processSample(x);
        return filter.bandreject();
    });
}

// Drive 10.55 over threshold 0.42 keeps most samples in the compressor (one exp each).
void PreampStage(benchmark::State& state) {
    TubeStage stage(rate, 10.55, 0.42, 0.25, -3.2, 1.0, true, 5.0, 1.26);
    runBlocks(state, [&](double x) {
        stage.processSample(x);
        return stage.output();
    });
}

void PowerStage(benchmark::State& state) {
    PowerTubeStage stage(rate, 5.0, 0.75, 0.45, -3.2, 1.0, true, 5.0, 1.26);
    runBlocks(state, [&](double x) {
        stage.processSample(x);
        return stage.output();
    });
}

void Waveshaper(benchmark::State& state) {
    TransferTable table(101, stage1CurvePoints.data(), stage1CurveScale);
    runBlocks(state, [&](double x) {
        table.processSample(x);
        return table.output();
    });
}

void Gate(benchmark::State& state) {
    NoiseGate gate;
    gate.design(-60.0, 100.0, rate);
    runBlocks(state, [&](double x) { return gate.processSample(x); });
}

// Noise passes the silence check, so every analysis runs the whole coarse search: the worst case.
void Tuner(benchmark::State& state) {
    PitchDetector detector;
    detector.prepare(rate);
    runBlocks(state, [&](double x) {
        detector.push(x);
        return detector.frequency();
    });
}

}  // namespace

BENCHMARK(BiQuadSection);
BENCHMARK(StateVariable);
BENCHMARK(PreampStage);
BENCHMARK(PowerStage);
BENCHMARK(Waveshaper);
BENCHMARK(Gate);
BENCHMARK(Tuner);
