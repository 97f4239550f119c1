// The live engine without JACK: the built bundle processed period by period as the JACK callback
// drives it, with edits through its queue, MIDI through the plug-in's mapping, and no allocation.
#include "host/live/LiveEngine.h"
#include "host/validation/AllocationCounter.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace cobalt::host;
using namespace cobalt::host::live;

constexpr int32 kPeriod = 128;

class LiveEngineTest : public ::testing::Test {
protected:
    LiveEngineTest() : module(COBALT_BUNDLE), plugin(module, module.firstAudioClass()) {
        const std::vector<double> noise = signals::noise(4 * 4096, 5, 0.3);
        for (auto& channel : input) channel.assign(noise.begin(), noise.end());
        for (auto& channel : output) channel.assign(noise.size(), 1.0f);
    }

    /// One period of `frames` frames from `at` in the input into `into` (the fixture's output by default).
    void period(LiveEngine& engine, size_t at, int32 frames, const std::vector<MidiMessage>& midi = {},
                std::vector<float>* into = nullptr) {
        std::vector<float>* target = into ? into : output;
        const float* in[2] = {input[0].data() + at, input[1].data() + at};
        float* out[2] = {target[0].data() + at, target[1].data() + at};
        engine.process(in, out, frames, midi.data(), static_cast<int32>(midi.size()));
    }

    /// Whether the output from `at` on is the input delayed by `delay` frames.
    bool passedThrough(size_t at, int32 frames, size_t delay = 0) const {
        for (size_t c = 0; c < 2; ++c)
            for (size_t i = at; i < at + static_cast<size_t>(frames); ++i)
                if (output[c][i] != (i >= delay ? input[c][i - delay] : 0.0f)) return false;
        return true;
    }

    PluginModule module;
    PluginInstance plugin;
    std::vector<float> input[2];
    std::vector<float> output[2];
};

// Bypass from the queue changes the very next period (its crossfade starts there) and then passes the input
// through, delayed by the latency the processor reports.
TEST_F(LiveEngineTest, QueuedEditArrivesInTheNextPeriod) {
    ParamID bypass = 0;
    ASSERT_TRUE(plugin.findParameterWithFlag(ParameterInfo::kIsBypass, bypass));
    PluginInstance unedited(module, module.firstAudioClass());
    LiveEngine engine(plugin, 2, 2);
    LiveEngine reference(unedited, 2, 2);
    engine.configure(48000.0, kPeriod);
    reference.configure(48000.0, kPeriod);
    std::vector<float> referenceOutput[2] = {output[0], output[1]};
    period(engine, 0, kPeriod);
    period(reference, 0, kPeriod, {}, referenceOutput);
    EXPECT_FALSE(passedThrough(0, kPeriod)) << "the amplifier should shape the sound";
    ASSERT_TRUE(engine.toProcessor().push({bypass, 1.0}));
    period(engine, kPeriod, kPeriod);
    period(reference, kPeriod, kPeriod, {}, referenceOutput);
    EXPECT_FALSE(
        std::equal(output[0].begin() + kPeriod, output[0].begin() + 2 * kPeriod, referenceOutput[0].begin() + kPeriod))
        << "the edit should reach the processor in the next period";

    for (int32 p = 2; p < 16; ++p) period(engine, static_cast<size_t>(p * kPeriod), kPeriod);
    const auto latency = static_cast<size_t>(plugin.processor()->getLatencySamples());
    EXPECT_TRUE(passedThrough(15 * kPeriod, kPeriod, latency)) << "bypassed, the output is the delayed input";
}

// A period of another size (the server changed it and the control thread has not caught up) is silence;
// once configured for the new size the engine plays again.
TEST_F(LiveEngineTest, MismatchedPeriodIsSilentUntilConfigured) {
    LiveEngine engine(plugin, 2, 2);
    engine.configure(48000.0, kPeriod);
    period(engine, 0, 256);
    for (size_t i = 0; i < 256; ++i) ASSERT_EQ(output[0][i], 0.0f);
    EXPECT_EQ(engine.silentPeriods(), 1u);
    engine.configure(48000.0, 256);
    period(engine, 256, 256);
    EXPECT_EQ(engine.silentPeriods(), 1u);
    double energy = 0.0;
    for (size_t i = 256; i < 512; ++i) energy += output[0][i] * output[0][i];
    EXPECT_GT(energy, 0.0);
}

TEST_F(LiveEngineTest, MidiControllersFollowThePluginsMapping) {
    const MidiTranslator translator(plugin.controller());
    struct Row {
        int channel;
        int controller;
        ParamID id;
    };
    // Cobaltine maps controller n of any channel to parameter 1000 + n (128 channel pressure, 129 pitch bend).
    for (const Row& row : {Row{0, 7, 1007}, Row{15, 1, 1001}, Row{3, 128, 1128}, Row{9, 129, 1129}}) {
        SCOPED_TRACE(std::to_string(row.channel) + "/" + std::to_string(row.controller));
        EXPECT_EQ(translator.assignment(row.channel, row.controller), row.id);
    }

    LiveEngine engine(plugin, 2, 2);
    engine.configure(48000.0, kPeriod);
    const std::vector<MidiMessage> midi = {
        {0, 3, {0xB3, 7, 100}},    // controller 7 on channel 4
        {5, 2, {0xD0, 64, 0}},     // channel pressure
        {9, 3, {0xE0, 0, 0x40}},   // pitch bend, centre
        {12, 3, {0x90, 60, 100}},  // a note: to the event bus, not a parameter
        {20, 1, {0xF8, 0, 0}},     // a clock tick: ignored
    };
    period(engine, 0, kPeriod, midi);
    struct Expected {
        ParamID id;
        double value;
    };
    // The plug-in's read-only outputs (a tuner's, a gate's) reach the controller too; set them aside.
    std::set<ParamID> outputs;
    for (const ParameterInfo& info : plugin.parameterInfos())
        if (info.flags & ParameterInfo::kIsReadOnly) outputs.insert(info.id);
    std::vector<ParameterChange> changes;
    for (ParameterChange change; engine.toController().pop(change);)
        if (outputs.count(change.id) == 0) changes.push_back(change);
    const Expected expected[] = {{1007, 100.0 / 127}, {1128, 64.0 / 127}, {1129, 8192.0 / 16383}};
    ASSERT_EQ(changes.size(), std::size(expected));
    for (size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(changes[i].id, expected[i].id);
        EXPECT_DOUBLE_EQ(changes[i].value, expected[i].value);
    }
}

// The audio side allocates nothing: queued edits and notes included, over many periods.
TEST_F(LiveEngineTest, ProcessingAllocatesNothing) {
    const ParamID gain = plugin.parameterByTitle("Gain");
    LiveEngine engine(plugin, 2, 2);
    engine.configure(48000.0, kPeriod);
    period(engine, 0, kPeriod);  // the first period may touch memory for the first time; it is not counted
    const std::vector<MidiMessage> notes = {{0, 3, {0x90, 60, 100}}, {64, 3, {0x80, 60, 0}}};
    cobalt::validation::AllocationScope scope;
    for (int p = 0; p < 100; ++p) {
        engine.toProcessor().push({gain, (p % 10) / 10.0});
        period(engine, static_cast<size_t>(p % 32) * kPeriod, kPeriod, notes);
    }
    const cobalt::validation::AllocationTally tally = scope.finish();
    EXPECT_EQ(tally.allocations, 0u) << "first size " << tally.firstSize;
}

// The control thread re-configures (the server changed its period) while the audio thread keeps calling:
// every period is either processed or silent, never half of each, and nothing races (run under TSan).
TEST_F(LiveEngineTest, ReconfiguringWhileTheAudioThreadRunsIsSafe) {
    LiveEngine engine(plugin, 2, 2);
    engine.configure(48000.0, kPeriod);
    std::atomic<bool> stop{false};
    std::atomic<int> periods{0};
    std::thread audio([&] {
        std::vector<float> in(256, 0.25f);
        std::vector<float> outLeft(256);
        std::vector<float> outRight(256);
        const float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        while (!stop.load()) {
            engine.process(inputs, outputs, kPeriod, nullptr, 0);
            periods.fetch_add(1);
        }
    });
    const ParamID gain = plugin.parameterByTitle("Gain");
    for (int round = 0; round < 20; ++round) {
        engine.toProcessor().push({gain, round / 20.0});
        engine.configure(48000.0, round % 2 ? 256 : kPeriod);
        const int before = periods.load();
        while (periods.load() < before + 3) std::this_thread::yield();
    }
    stop.store(true);
    audio.join();
    // Rounds with 256-frame periods hear nothing from a 128-frame caller; the others play.
    EXPECT_GT(engine.silentPeriods(), 0u);
    EXPECT_LT(engine.silentPeriods(), static_cast<std::uint64_t>(periods.load()));
}

}  // namespace
