// Whole host blocks through the plug-in: bypass, parameter changes inside a block, MIDI-controller
// parameters, and renders in every accepted layout. What the amplifier does to the sound is not
// asserted here, only what the host relies on.
#include "tests/plugin/PluginHarness.h"

#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cobalt::test {
namespace {

// The default sample rate for every layout in these tests.
constexpr double rate = 48000.0;
// The sizes add up to 4713 frames and include zeros and blocks above the 256-frame maximum; a
// 9000-frame input takes 16 blocks, four of them empty.
const std::vector<int32> assortedBlocks = {1, 7, 0, 64, 511, 0, 4096, 33, 1};

// Builds the set-up for a session with the given channel counts and rate.
SessionConfig layout(int32 inputs, int32 outputs, double sampleRate = rate) {
    SessionConfig config;
    config.sampleRate = sampleRate;
    config.maxBlockSize = 256;  // below some of the blocks: the set-up's maximum is no limit
    config.inputChannels = inputs;
    config.outputChannels = outputs;
    return config;
}

/// The processor's current values, read back through its state chunk.
DecodedChunk processorState(const LoadedPlugin& plugin) { return decodeChunk(plugin.instance.saveState()); }

/// `input` delayed by `frames`: zeros first, same length.
std::vector<float> delayed(const std::vector<float>& input, uint32 frames) {
    // If frames is at least the input length, the result is all zeros.
    std::vector<float> out(input.size(), 0.0f);
    for (size_t i = frames; i < input.size(); ++i) out[i] = input[i - frames];
    return out;
}

// A bypassed plug-in sounds like its input delayed by the latency it reports, so a host's delay
// compensation keeps the track in place; bypass from the first block needs no fade.
TEST(Bypass, OutputIsTheInputDelayedByTheReportedLatencyForEveryBlockSize) {
    struct Row {
        int32 inputs;
        int32 outputs;
        double toneMode;  ///< normalised: 0 ZLCrude, 0.5 Norm
        uint32 latency;
    };
    // Rows in the 0.5 mode expect 127 samples of latency and the 0.0 row expects 0, across mono,
    // stereo and mono-to-stereo layouts.
    const Row rows[] = {{2, 2, 0.5, 127}, {1, 1, 0.5, 127}, {1, 2, 0.5, 127}, {2, 2, 0.0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.inputs) + " in, " + std::to_string(row.outputs) + " out, latency " +
                     std::to_string(row.latency));
        LoadedPlugin plugin;
        const ParamID toneMode = plugin.instance.parameterByTitle("ToneMode");
        // The tone mode is set on the controller before the session starts and is also queued for
        // the first block, so the processor receives it too.
        plugin.controller()->setParamNormalized(toneMode, row.toneMode);
        ProcessingSession session(plugin.instance, layout(row.inputs, row.outputs));
        ASSERT_EQ(plugin.processor()->getLatencySamples(), row.latency);
        // Bypass is queued at offset 0 of the first block, so it applies from the very first
        // sample.
        session.nextChanges().add(bypassID, 0, 1.0);
        session.nextChanges().add(toneMode, 0, row.toneMode);
        const auto input = noiseChannels(row.inputs, 9000, 11);
        const RenderResult result = renderBlocks(session, input, assortedBlocks);

        for (tresult answer : result.answers) EXPECT_EQ(answer, kResultOk);
        EXPECT_TRUE(result.emptyBlocksUntouched);
        // Only channels that have an input of their own are compared; the second output of the
        // mono-to-stereo case is checked in a separate test.
        for (int32 c = 0; c < std::min(row.inputs, row.outputs); ++c)
            EXPECT_EQ(result.outputs[static_cast<size_t>(c)], delayed(input[static_cast<size_t>(c)], row.latency))
                << "channel " << c;
        // The processor's saved state must record bypass as on.
        EXPECT_EQ(processorState(plugin).bypass, 1);
    }
}

TEST(Bypass, SwitchingOffAgainResumesProcessingWithoutTouchingValues) {
    LoadedPlugin plugin;
    ProcessingSession session(plugin.instance, layout(2, 2));
    // This snapshot is taken before any block runs, with bypass off and every value at its
    // default.
    const auto before = plugin.instance.saveState();
    session.nextChanges().add(bypassID, 0, 1.0);
    const auto input = noiseChannels(2, 256, 3);
    // The bypassed render is run only for its side effect; its output is discarded.
    renderBlocks(session, input, {128});
    session.nextChanges().add(bypassID, 0, 0.0);
    const RenderResult resumed = renderBlocks(session, input, {128});

    // After bypass goes off, the resumed output must be finite everywhere, so every sample was
    // written.
    EXPECT_TRUE(allFinite(resumed.outputs));
    const auto after = plugin.instance.saveState();
    EXPECT_EQ(after, before);  // bypass is off again and no value moved
}

// The value at the end of each queue counts; the bypass queue must not end the walk over the rest.
TEST(BlockParameterChanges, BypassAmongOtherChangesAppliesThemAll) {
    const ParamValue bassNormalized = 0.8;
    const ParamValue toneNormalized = 7.0 / 40.0;  // entry 7 of 41
    struct Row {
        const char* name;
        std::vector<ParamID> order;
    };
    const Row rows[] = {
        {"bypass first", {bypassID, 1, 101}},
        {"bypass between", {1, bypassID, 101}},
        {"bypass last", {1, 101, bypassID}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoadedPlugin plugin;
        ProcessingSession session(plugin.instance, layout(2, 2));
        for (ParamID id : row.order) {
            // Bypass goes to on, id 1 to bassNormalized, and id 101 to toneNormalized.
            const ParamValue value = id == bypassID ? 1.0 : id == 1 ? bassNormalized : toneNormalized;
            // Two points per queue: only the last one may count.
            session.nextChanges().add(id, 0, 0.0);
            session.nextChanges().add(id, 5, value);
        }
        const auto input = noiseChannels(2, 300, 5);
        // A single 300-frame block holds both points of every queue.
        const RenderResult result = renderBlocks(session, input, {300});

        const DecodedChunk state = processorState(plugin);
        ASSERT_EQ(state.values.size(), static_cast<size_t>(coreParameterCount));
        // The expected Bass is converted from normalised to plain through the controller, with a
        // 1e-5 tolerance.
        EXPECT_NEAR(state.values[position::Bass], plugin.controller()->normalizedParamToPlain(1, bassNormalized), 1e-5);
        // ToneL's plain value is its entry index, so 7/40 normalised gives 7.0.
        EXPECT_EQ(state.values[position::ToneL], 7.0);
        EXPECT_EQ(state.bypass, 1);
        const uint32 latency = plugin.processor()->getLatencySamples();
        // Bypass arrives at offset 5 after a 0.0 point, yet the whole block must be the delayed
        // input, because only the last value counts.
        for (size_t c = 0; c < input.size(); ++c) EXPECT_EQ(result.outputs[c], delayed(input[c], latency));
    }
}

// The processor is called directly with changes but no audio buses, so numInputs and numOutputs
// are zero and the bus pointers are null.
TEST(BlockParameterChanges, NullBuffersStillApplyTheChanges) {
    LoadedPlugin plugin;
    ProcessingSession session(plugin.instance, layout(2, 2));

    ParameterChanges changes;
    changes.add(bypassID, 0, 1.0);
    changes.add(1, 0, 1.0);  // Bass to its maximum
    ProcessData data{};
    data.processMode = kOffline;
    data.symbolicSampleSize = kSample32;
    data.numSamples = 64;
    data.inputParameterChanges = &changes;
    EXPECT_EQ(plugin.processor()->process(data), kResultOk);

    const DecodedChunk state = processorState(plugin);
    // Bass reaches its plain maximum of 1.0 even though no audio was processed.
    EXPECT_NEAR(state.values[position::Bass], 1.0, 1e-6);
    EXPECT_EQ(state.bypass, 1);
    const auto input = noiseChannels(2, 512, 9);
    // Later blocks queue no changes, so the delayed output shows that the bypass set in the
    // bufferless call still holds.
    const auto outputs = renderBlocks(session, input, {64}).outputs;
    for (size_t c = 0; c < input.size(); ++c)
        EXPECT_EQ(outputs[c], delayed(input[c], plugin.processor()->getLatencySamples()));
}

TEST(BlockParameterChanges, ValuesOutsideTheNormalisedRangeAreClampedAndNonFiniteOnesIgnored) {
    LoadedPlugin plugin;
    ProcessingSession session(plugin.instance, layout(2, 2));
    // The rows share one instance, so the non-finite rows come first while Bass still holds this
    // value.
    const double bassBefore = processorState(plugin).values[position::Bass];
    struct Row {
        double normalized;
        double expectedBass;
    };
    // NaN and infinity leave Bass where it was; 1.5 clamps to the maximum of 1.0 and -0.5 to the
    // minimum of 0.1.
    const Row rows[] = {{std::numeric_limits<double>::quiet_NaN(), bassBefore},
                        {std::numeric_limits<double>::infinity(), bassBefore},
                        {1.5, 1.0},
                        {-0.5, 0.1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.normalized);
        session.nextChanges().add(1, 0, row.normalized);  // Bass, 0.1 ... 1
        const auto out = renderBlocks(session, noiseChannels(2, 64, 3), {64}).outputs;
        EXPECT_TRUE(allFinite(out));
        EXPECT_NEAR(processorState(plugin).values[position::Bass], row.expectedBass, 1e-6);
    }
}

// The host passes one input channel while the set-up was stereo; process must still succeed and
// leave both outputs finite.
TEST(OddProcessData, FewerBuffersThanTheLayoutAndWideSamplesAreHandled) {
    LoadedPlugin plugin;
    ProcessingSession session(plugin.instance, layout(2, 2));
    std::vector<float> in(64, 0.25f);
    // The outputs are prefilled with 7.0 so that any write can be seen.
    std::vector<float> out[2] = {std::vector<float>(64, 7.0f), std::vector<float>(64, 7.0f)};
    float* inputs[1] = {in.data()};
    float* outputs[2] = {out[0].data(), out[1].data()};
    AudioBusBuffers inputBus{};
    inputBus.numChannels = 1;  // the layout says stereo
    inputBus.channelBuffers32 = inputs;
    AudioBusBuffers outputBus{};
    outputBus.numChannels = 2;
    outputBus.channelBuffers32 = outputs;
    ProcessData data{};
    data.processMode = kOffline;
    data.symbolicSampleSize = kSample32;
    data.numSamples = 64;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    EXPECT_EQ(plugin.processor()->process(data), kResultOk);
    EXPECT_TRUE(allFinite({out[0], out[1]}));

    // 64-bit buffers are refused, as the set-up refused them, and nothing is written.
    std::fill(out[0].begin(), out[0].end(), 7.0f);
    // The same float buffers stay attached; only the declared sample size changes.
    data.symbolicSampleSize = kSample64;
    EXPECT_EQ(plugin.processor()->process(data), kResultFalse);
    EXPECT_EQ(out[0], std::vector<float>(64, 7.0f));
}

// Test: in bypass, the mono input must come out delayed on channel 0, and channel 1 must hold
// zeros.
TEST(Bypass, MonoInputStereoOutputLeavesNothingOfTheHostInTheSecondChannel) {
    LoadedPlugin plugin;
    ProcessingSession session(plugin.instance, layout(1, 2));
    session.nextChanges().add(bypassID, 0, 1.0);
    const auto input = noiseChannels(1, 256, 4);
    const RenderResult result = renderBlocks(session, input, {64});  // outputs start as NaN
    EXPECT_EQ(result.outputs[0], delayed(input[0], plugin.processor()->getLatencySamples()));
    // renderBlocks starts outputs as NaN, so a second channel left unwritten would fail here.
    EXPECT_EQ(result.outputs[1], std::vector<float>(256, 0.0f));
}

// The amplifier ignores MIDI: controller parameters and note events leave the sound and the values alone.
TEST(MidiControllerParameters, DoNotDisturbAudioOrParameterValues) {
    const auto input = noiseChannels(2, 4096, 21);
    const std::vector<int32> blocks = {256};

    // The reference instance renders the same input with no MIDI at all.
    LoadedPlugin quiet;
    ProcessingSession quietSession(quiet.instance, layout(2, 2));
    const RenderResult reference = renderBlocks(quietSession, input, blocks);

    LoadedPlugin busy;
    ProcessingSession busySession(busy.instance, layout(2, 2));
    RenderResult withMidi;
    withMidi.outputs.assign(2, std::vector<float>(input[0].size()));
    // Each 256-frame slice gets its own renderBlocks call, so the changes and note queued for it
    // land in exactly that block.
    for (size_t start = 0; start < input[0].size(); start += 256) {
        const auto n = static_cast<ParamID>(start / 256);
        // The id cycles through 1000 to 1127 by steps of 37; for n = 4 it is 1000 + 148 % 128 =
        // 1020, and the value steps 0, 0.25, ... 1.0.
        busySession.nextChanges().add(1000 + (n * 37) % 128, 3, 0.25 * static_cast<double>(n % 5));
        busySession.nextChanges().add(1007, 0, 1.0);
        busySession.nextChanges().add(1128, 10, 0.5);
        // This id alternates between 1.0 and 0.0 from one block to the next.
        busySession.nextChanges().add(1129, 100, n % 2 ? 0.0 : 1.0);
        Event note{};
        note.type = Event::kNoteOnEvent;
        note.sampleOffset = 17;
        // In the NoteOnEvent field order (channel, pitch, tuning, velocity, length, noteId), the
        // pitch rises from 40 to 55 over the 16 blocks.
        note.noteOn = {0, static_cast<int16>(40 + n), 0.0f, 0.9f, 0, -1};
        busySession.nextEvents().addEvent(note);
        std::vector<std::vector<float>> block = {
            std::vector<float>(input[0].begin() + static_cast<std::ptrdiff_t>(start),
                               input[0].begin() + static_cast<std::ptrdiff_t>(start + 256)),
            std::vector<float>(input[1].begin() + static_cast<std::ptrdiff_t>(start),
                               input[1].begin() + static_cast<std::ptrdiff_t>(start + 256))};
        const RenderResult part = renderBlocks(busySession, block, blocks);
        for (size_t c = 0; c < 2; ++c)
            std::copy(part.outputs[c].begin(), part.outputs[c].end(),
                      withMidi.outputs[c].begin() + static_cast<std::ptrdiff_t>(start));
    }

    EXPECT_TRUE(allFinite(withMidi.outputs));
    // The outputs must match sample for sample, not just approximately.
    EXPECT_EQ(withMidi.outputs, reference.outputs);
    // The saved chunks must match byte for byte, so no core value or bypass moved.
    EXPECT_EQ(busy.instance.saveState(), quiet.instance.saveState());
}

// Test: each layout from the rows must report the matching bus arrangements and fill every output
// sample with a finite value.
TEST(Render, EveryAcceptedLayoutWritesEveryOutputSampleFinitely) {
    struct Row {
        int32 inputs;
        int32 outputs;
    };
    const Row rows[] = {{1, 1}, {1, 2}, {2, 2}, {2, 1}};
    const std::vector<double> riff = signals::guitarRiff(rate, 1.0, 0.5, 7);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.inputs) + " in, " + std::to_string(row.outputs) + " out");
        LoadedPlugin plugin;
        ProcessingSession session(plugin.instance, layout(row.inputs, row.outputs));

        SpeakerArrangement input = 0;
        SpeakerArrangement output = 0;
        // After the session is set up, both buses must report the arrangement that arrangementFor
        // gives for the channel count.
        ASSERT_EQ(plugin.processor()->getBusArrangement(kInput, 0, input), kResultTrue);
        ASSERT_EQ(plugin.processor()->getBusArrangement(kOutput, 0, output), kResultTrue);
        EXPECT_EQ(input, arrangementFor(row.inputs));
        EXPECT_EQ(output, arrangementFor(row.outputs));

        // The same riff is copied into every input channel.
        std::vector<std::vector<float>> signal(static_cast<size_t>(row.inputs),
                                               std::vector<float>(riff.begin(), riff.end()));
        // The assorted sizes exercise empty blocks and blocks above the set-up's maximum in every
        // layout.
        const RenderResult result = renderBlocks(session, signal, assortedBlocks);
        ASSERT_EQ(result.outputs.size(), static_cast<size_t>(row.outputs));
        for (const auto& channel : result.outputs) EXPECT_EQ(channel.size(), riff.size());
        for (tresult answer : result.answers) EXPECT_EQ(answer, kResultOk);
        EXPECT_TRUE(allFinite(result.outputs));
        EXPECT_TRUE(result.emptyBlocksUntouched);
    }
}

// From 8 kHz to 768 kHz every rate gives finite output that neither vanishes nor explodes, with every
// section on and every filter cutoff at either end of its range, in each cabinet mode.
TEST(Render, EverySampleRateGivesFiniteOutput) {
    // The 14 rates, at two cutoff positions each, give 28 renders.
    const double rates[] = {8000.0,  11025.0, 16000.0,  22050.0,  32000.0,  44100.0,  48000.0,
                            88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0, 768000.0};
    const char* switches[] = {"OutFOFFON",         "OutFCutOffOn",      "OutFCutOffOnR",    "PAOFFON",
                              "LS1GCondOFFON",     "LS2GCondOFFON",     "PAGCondOFFON",     "LS1GCondOFFONR",
                              "LS2GCondOFFONR",    "PAGCondOFFONR",     "LS1GCLPFPreOFFON", "LS2GCLPFPreOFFON",
                              "LS1GCLPFPreOFFONR", "LS2GCLPFPreOFFONR", "CabsONOFF"};
    const char* cutoffs[] = {"OutFLowFreq",        "OutFHiFreq",   "OutFCutFreq",  "OutFLowShelfFreq",
                             "OutFHighShelfFreq",  "LS1GridLPFc",  "LS2GridLPFc",  "PAGridLPFc",
                             "OutFLowFreqR",       "OutFHiFreqR",  "OutFCutFreqR", "OutFLowShelfFreqR",
                             "OutFHighShelfFreqR", "LS1GridLPFcR", "LS2GridLPFcR", "PAGridLPFcR"};
    // The counter runs across both loops, so ToneMode cycles 0, 0.5, 1.0; row 4, for example, gets
    // 4 % 3 = 1, which is 0.5.
    int row = 0;
    for (double sampleRate : rates) {
        for (double cutoffPosition : {0.0, 1.0}) {
            const double mode = 0.5 * (row++ % 3);  // ZLCrude, Norm, ZLNorm in turn
            SCOPED_TRACE(std::to_string(sampleRate) + " Hz, cutoffs at " + std::to_string(cutoffPosition) +
                         ", ToneMode " + std::to_string(mode));
            LoadedPlugin plugin;
            ProcessingSession session(plugin.instance, layout(2, 2, sampleRate));
            // Every switch is set to normalised 1.0 at offset 0, before the first sample.
            for (const char* title : switches)
                session.nextChanges().add(plugin.instance.parameterByTitle(title), 0, 1.0);
            for (const char* title : cutoffs)
                session.nextChanges().add(plugin.instance.parameterByTitle(title), 0, cutoffPosition);
            session.nextChanges().add(plugin.instance.parameterByTitle("ToneMode"), 0, mode);
            const std::vector<double> riff = signals::guitarRiff(sampleRate, 0.4, 0.5, 2);
            const std::vector<std::vector<float>> signal(2, std::vector<float>(riff.begin(), riff.end()));
            const auto outputs = renderBlocks(session, signal, {512}).outputs;
            ASSERT_TRUE(allFinite(outputs));
            double peak = 0.0;
            for (const auto& channel : outputs)
                for (float sample : channel) peak = std::max(peak, std::fabs(static_cast<double>(sample)));
            // The peak must be above 1e-3, so the output has not gone silent, and below 15.85,
            // which is 10^(24/20).
            EXPECT_GT(peak, 1e-3);
            EXPECT_LT(peak, 15.85);  // below +24 dBFS
        }
    }
}

// Whatever the controls say, the output stays finite: every control at its ends, its middle, and
// at seeded random positions, with a loud input.
TEST(Render, ExtremeSettingsGiveFiniteOutput) {
    struct Row {
        const char* name;
        double position;  ///< normalised position of every control; below 0: seeded random positions
        std::uint32_t seed;
    };
    const Row rows[] = {
        {"all at 0", 0.0, 0},  {"all at 1", 1.0, 0},  {"all at 0.5", 0.5, 0},
        {"random 1", -1.0, 1}, {"random 2", -1.0, 2}, {"random 3", -1.0, 3},
    };
    // A full-scale noise burst a quarter of the riff's length overwrites it from the midpoint; for
    // a riff of N samples it covers [N/2, 3N/4).
    std::vector<double> loud = signals::guitarRiff(rate, 1.0, 1.0, 4);
    const std::vector<double> burst = signals::noise(loud.size() / 4, 5, 1.0);
    std::copy(burst.begin(), burst.end(), loud.begin() + static_cast<std::ptrdiff_t>(loud.size() / 2));
    const std::vector<std::vector<float>> signal(2, std::vector<float>(loud.begin(), loud.end()));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoadedPlugin plugin;
        ProcessingSession session(plugin.instance, layout(2, 2));
        // The noise uses the same 0.5 level as noiseChannels and is shifted by 0.5, which centres
        // it on the middle of the normalised range.
        const std::vector<double> random = signals::noise(coreParameterCount, row.seed, 0.5);
        const std::vector<ParamID> ids = coreParameterIDs(plugin.instance);
        for (size_t i = 0; i < ids.size(); ++i)
            session.nextChanges().add(ids[i], 0, row.position >= 0.0 ? row.position : random[i] + 0.5);
        EXPECT_TRUE(allFinite(renderBlocks(session, signal, {512}).outputs));
    }
}

}  // namespace
}  // namespace cobalt::test
