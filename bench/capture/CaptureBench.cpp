// Cost of each example capture model on one side: one second of a plucked note at 48 kHz per
// iteration, in 256-frame blocks (other lengths where the row's name says), one thread. "realtime" is seconds of audio
// per second of processing.
#include "capture/CaptureEngine.h"
#include "capture/ModelReader.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int rate = 48000;

std::vector<float> pluckedNote() {
    std::vector<float> x(rate);
    for (int i = 0; i < rate; ++i)
        x[static_cast<std::size_t>(i)] = 0.5f * std::exp(-3.0f * static_cast<float>(i) / rate) *
                                         std::sin(2.0f * 3.14159265f * 110.0f * static_cast<float>(i) / rate);
    return x;
}

void playModel(benchmark::State& state, const std::string& file, double size, int block) {
    const auto result = capture::readModelFile(std::string(COBALT_CAPTURE_MODELS) + "/" + file + ".nam");
    if (!result) {
        state.SkipWithError(result.error.c_str());
        return;
    }
    const auto engine = capture::makeEngine(*result.model, size);
    const std::vector<float> input = pluckedNote();
    std::vector<float> output(input.size());
    for (auto _ : state) {
        for (int at = 0; at < rate; at += block)
            engine->process(input.data() + at, output.data() + at, std::min(block, rate - at));
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

const struct {
    const char* name;
    const char* file;
    double size;
    int block;
} rows[] = {
    {"wavenet_a1_standard", "wavenet_a1_standard", 1.0, 256},
    {"A2_full", "A2", 1.0, 256},
    {"A2_size0.3", "A2", 0.3, 256},
    {"wavenet_a2_max", "wavenet_a2_max", 1.0, 256},
    {"wavenet_condition_dsp", "wavenet_condition_dsp", 1.0, 256},
    {"slimmable_container", "slimmable_container", 1.0, 256},
    {"lstm", "lstm", 1.0, 256},
    {"wavenet", "wavenet", 1.0, 256},
    // Hosts split their blocks where automation changes, so calls of any length arrive.
    {"wavenet_a1_standard/block:1", "wavenet_a1_standard", 1.0, 1},
    {"wavenet_a1_standard/block:7", "wavenet_a1_standard", 1.0, 7},
    {"wavenet_a1_standard/block:64", "wavenet_a1_standard", 1.0, 64},
    {"wavenet_a1_standard/block:139", "wavenet_a1_standard", 1.0, 139},
    {"wavenet_a1_standard/block:256", "wavenet_a1_standard", 1.0, 256},
};

const bool registered = [] {
    for (const auto& row : rows)
        benchmark::RegisterBenchmark(row.name, [row](benchmark::State& state) {
            playModel(state, row.file, row.size, row.block);
        })->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
