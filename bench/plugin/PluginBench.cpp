// Whole-plug-in cost through the VST3 ABI: stereo, 256-frame blocks at 48 kHz, reported as a realtime
// factor (seconds of audio processed per second of wall time).
#include "host/PluginModule.h"
#include "host/ProcessingSession.h"
#include "parameters/ControlIds.h"
#include "tools/signals/Signals.h"

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <memory>
#include <vector>

namespace {

using namespace cobalt::host;

constexpr double rate = 48000.0;
constexpr int32 block = 256;

/// One loaded instance with an active stereo session; the module stays loaded for the whole run.
struct Rig {
    Rig() : module(std::make_unique<PluginModule>(COBALT_BUNDLE)) {
        instance = std::make_unique<PluginInstance>(*module, module->firstAudioClass());
        SessionConfig config;
        config.sampleRate = rate;
        config.maxBlockSize = block;
        config.processMode = kRealtime;
        session = std::make_unique<ProcessingSession>(*instance, config);
        // A host's audio thread is not the thread that initialised the plug-in: start from the
        // default floating-point mode, without flush-to-zero.
        _mm_setcsr(_mm_getcsr() & ~0x8040u);
        const auto riff = signals::guitarRiff(rate, 2.0, 0.25, 5);
        for (auto& channel : input) channel.assign(riff.begin(), riff.end());
        for (auto& channel : output) channel.assign(riff.size(), 0.0f);
    }

    /// Sets a parameter through the controller and the next block, as a host does.
    void set(const char* title, double plain) {
        const ParamID id = instance->parameterByTitle(title);
        const ParamValue normalized = instance->controller()->plainParamToNormalized(id, plain);
        instance->controller()->setParamNormalized(id, normalized);
        session->nextChanges().add(id, 0, normalized);
    }

    /// Processes one block at `offset` into the input, wrapping around.
    void processBlock(std::size_t& offset) {
        if (offset + block > input[0].size()) offset = 0;
        float* in[2] = {input[0].data() + offset, input[1].data() + offset};
        float* out[2] = {output[0].data() + offset, output[1].data() + offset};
        session->process(in, out, block);
        offset += block;
    }

    std::unique_ptr<PluginModule> module;
    std::unique_ptr<PluginInstance> instance;
    std::unique_ptr<ProcessingSession> session;
    std::vector<float> input[2];
    std::vector<float> output[2];
};

void reportRealtime(benchmark::State& state) {
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * block / rate, benchmark::Counter::kIsRate);
}

void runConfigured(benchmark::State& state, std::vector<std::pair<const char*, double>> settings) {
    Rig rig;
    for (const auto& [title, value] : settings) rig.set(title, value);
    std::size_t offset = 0;
    for (int i = 0; i < 16; ++i) rig.processBlock(offset);  // apply the settings and warm up
    for (auto _ : state) rig.processBlock(offset);
    reportRealtime(state);
}

void ToneModeZLCrude(benchmark::State& state) { runConfigured(state, {{"ToneMode", 0}}); }
void ToneModeNorm(benchmark::State& state) { runConfigured(state, {{"ToneMode", 1}}); }
void ToneModeZLNorm(benchmark::State& state) { runConfigured(state, {{"ToneMode", 2}}); }
void CabinetOff(benchmark::State& state) { runConfigured(state, {{"CabsONOFF", 0}}); }
void PowerAndOutputFiltersOff(benchmark::State& state) { runConfigured(state, {{"PAOFFON", 0}, {"OutFOFFON", 0}}); }
void EverySectionOn(benchmark::State& state) {
    runConfigured(state, {{"OutFOFFON", 1},
                          {"OutFCutOffOn", 1},
                          {"OutFCutOffOnR", 1},
                          {"LS1GCondOFFON", 1},
                          {"LS2GCondOFFON", 1},
                          {"PAGCondOFFON", 1},
                          {"LS1GCondOFFONR", 1},
                          {"LS2GCondOFFONR", 1},
                          {"PAGCondOFFONR", 1},
                          {"ToneMode", 2}});
}

/// The player's tools against the plug-in at its defaults: the tuner's cost is the drop of the
/// realtime factor from Defaults to TunerOn.
void Defaults(benchmark::State& state) { runConfigured(state, {}); }
void TunerOn(benchmark::State& state) { runConfigured(state, {{"Tuner", 1}}); }
void GateOn(benchmark::State& state) { runConfigured(state, {{"Gate", 1}}); }
void GateAndTunerOn(benchmark::State& state) { runConfigured(state, {{"Gate", 1}, {"Tuner", 1}}); }
/// The tuner's cost against "Norm": paired with ToneModeNorm, run interleaved
/// (--benchmark_filter='ToneModeNorm$|NormTunerOn' --benchmark_enable_random_interleaving=true).
void NormTunerOn(benchmark::State& state) { runConfigured(state, {{"ToneMode", 1}, {"Tuner", 1}}); }
void Oversampling2x(benchmark::State& state) { runConfigured(state, {{"Oversampling", 1}}); }
void Oversampling4x(benchmark::State& state) { runConfigured(state, {{"Oversampling", 2}}); }
void Oversampling8x(benchmark::State& state) { runConfigured(state, {{"Oversampling", 3}}); }

/// One control swept up and down its range every 2 s, as a host's automation: each block carries
/// points at its first and last frame (compare with Defaults: nothing moving).
void sweeping(benchmark::State& state, const char* title) {
    Rig rig;
    const ParamID id = rig.instance->parameterByTitle(title);
    std::size_t offset = 0;
    std::size_t frame = 0;
    const auto at = [](std::size_t f) {
        const double phase = static_cast<double>(f % 96000) / 96000.0;
        return 0.1 + 0.8 * (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase);
    };
    for (auto _ : state) {
        rig.session->nextChanges().add(id, 0, at(frame));
        rig.session->nextChanges().add(id, block - 1, at(frame + block - 1));
        rig.processBlock(offset);
        frame += block;
    }
    reportRealtime(state);
}
void SweepingVolume(benchmark::State& state) { sweeping(state, "Volume"); }
void SweepingTrim(benchmark::State& state) { sweeping(state, "Trim"); }
void SweepingTreble(benchmark::State& state) { sweeping(state, "Treble"); }
void SweepingGain(benchmark::State& state) { sweeping(state, "Gain"); }
void SweepingMids(benchmark::State& state) { sweeping(state, "Mids"); }
void SweepingSlopeShift(benchmark::State& state) { sweeping(state, "SlopeShift"); }
void SweepingBass(benchmark::State& state) { sweeping(state, "Bass"); }
void SweepingStage2Push(benchmark::State& state) { sweeping(state, "LS2Push"); }
void SweepingDirtyKnob(benchmark::State& state) { sweeping(state, "DirtyKnob"); }
void SweepingToneGain(benchmark::State& state) { sweeping(state, "ToneGainL"); }

/// Blocks that carry a change of every continuous control, each re-designing everything.
void RefreshWithEveryDesign(benchmark::State& state) {
    Rig rig;
    std::vector<std::pair<ParamID, double>> controls;
    for (const ParameterInfo& info : rig.instance->parameterInfos())
        if (!controlID::isReservedID(info.id) && info.stepCount == 0) controls.emplace_back(info.id, 0.0);
    std::size_t offset = 0;
    double position = 0.3;
    for (auto _ : state) {
        position = position > 0.6 ? 0.3 : position + 0.01;
        // Each block carries every change, so each re-designs everything at its first frame.
        for (int b = 0; b < 4; ++b) {
            for (const auto& control : controls) rig.session->nextChanges().add(control.first, 0, position);
            rig.processBlock(offset);
        }
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 4 * block / rate, benchmark::Counter::kIsRate);
}

/// Loud input, then (with `silence`) 20 s of silence: filters decaying towards zero must not slow
/// processing down compared with the same settings on loud input.
void decayRun(benchmark::State& state, bool silence) {
    Rig rig;
    rig.set("OutFOFFON", 1);
    rig.set("LS1GCondOFFON", 1);
    rig.set("PAGCondOFFON", 1);
    rig.set("LS1GCondOFFONR", 1);  // its 3750 Hz low-pass sits before the stage and sees the silence
    rig.set("LS2GCondOFFONR", 1);
    std::size_t offset = 0;
    for (int i = 0; i < 64; ++i) rig.processBlock(offset);
    if (silence) {
        for (auto& channel : rig.input) std::fill(channel.begin(), channel.end(), 0.0f);
        for (int i = 0; i < 4000; ++i) rig.processBlock(offset);
    }
    for (auto _ : state) rig.processBlock(offset);
    reportRealtime(state);
}

void LoudInput(benchmark::State& state) { decayRun(state, false); }
void SilenceAfterLoudInput(benchmark::State& state) { decayRun(state, true); }

}  // namespace

BENCHMARK(ToneModeZLCrude)->Unit(benchmark::kMicrosecond);
BENCHMARK(ToneModeNorm)->Unit(benchmark::kMicrosecond);
BENCHMARK(ToneModeZLNorm)->Unit(benchmark::kMicrosecond);
BENCHMARK(CabinetOff)->Unit(benchmark::kMicrosecond);
BENCHMARK(PowerAndOutputFiltersOff)->Unit(benchmark::kMicrosecond);
BENCHMARK(EverySectionOn)->Unit(benchmark::kMicrosecond);
BENCHMARK(Defaults)->Unit(benchmark::kMicrosecond);
BENCHMARK(TunerOn)->Unit(benchmark::kMicrosecond);
BENCHMARK(GateOn)->Unit(benchmark::kMicrosecond);
BENCHMARK(GateAndTunerOn)->Unit(benchmark::kMicrosecond);
BENCHMARK(NormTunerOn)->Unit(benchmark::kMicrosecond);
BENCHMARK(Oversampling2x)->Unit(benchmark::kMicrosecond);
BENCHMARK(Oversampling4x)->Unit(benchmark::kMicrosecond);
BENCHMARK(Oversampling8x)->Unit(benchmark::kMicrosecond);
BENCHMARK(RefreshWithEveryDesign)->Unit(benchmark::kMicrosecond);
BENCHMARK(SweepingVolume)->Unit(benchmark::kMicrosecond);
BENCHMARK(SweepingTrim)->Unit(benchmark::kMicrosecond);
BENCHMARK(SweepingTreble)->Unit(benchmark::kMicrosecond);
BENCHMARK(SweepingGain)->Unit(benchmark::kMicrosecond);
BENCHMARK(SweepingMids)->Unit(benchmark::kMicrosecond);
BENCHMARK(SweepingSlopeShift)->Unit(benchmark::kMicrosecond);
BENCHMARK(SweepingBass)->Unit(benchmark::kMicrosecond);
BENCHMARK(SweepingStage2Push)->Unit(benchmark::kMicrosecond);
BENCHMARK(SweepingDirtyKnob)->Unit(benchmark::kMicrosecond);
BENCHMARK(SweepingToneGain)->Unit(benchmark::kMicrosecond);
BENCHMARK(LoudInput)->Unit(benchmark::kMicrosecond);
BENCHMARK(SilenceAfterLoudInput)->Unit(benchmark::kMicrosecond);
