// The saved state chunk, byte for byte, through IComponent getState/setState and the controller's
// setComponentState: layout, round trips, short and long chunks, unusable values, and a fuzz run.
#include "parameters/AmpParameterTable.h"
#include "tests/plugin/PluginHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <random>

namespace cobalt::test {
namespace {

// Shorthands for the non-finite doubles used in the repair rows and by the fuzz generator.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

double narrowed(double value) { return static_cast<double>(static_cast<float>(value)); }

// Takes the vector by value and narrows that copy, leaving the caller's values untouched.
std::vector<double> narrowedAll(std::vector<double> values) {
    for (double& value : values) value = narrowed(value);
    return values;
}

/// One in-range plain value per core parameter, at a spread of normalised positions (`phase` picks
/// the spread), taken through the controller's own conversion.
std::vector<double> spreadValues(const LoadedPlugin& plugin, double phase) {
    std::vector<double> values;
    for (ParamID id : coreParameterIDs(plugin.instance)) {
        // The k-th parameter (counting from 1) gets position fmod(phase * k, 1); with phase
        // 0.6180339887 the first three are about 0.618, 0.236 and 0.854.
        const double position = std::fmod(phase * static_cast<double>(values.size() + 1), 1.0);
        // Converting through the controller keeps every value inside the parameter's plain range,
        // as the controller itself would produce it.
        values.push_back(plugin.controller()->normalizedParamToPlain(id, position));
    }
    return values;
}

/// The controller's normalised values of the core parameters, in chunk order.
std::vector<double> controllerValues(const LoadedPlugin& plugin) {
    std::vector<double> values;
    for (ParamID id : coreParameterIDs(plugin.instance)) values.push_back(plugin.controller()->getParamNormalized(id));
    return values;
}

TEST(StateChunk, FreshInstanceWritesTheDefaultsByteForByte) {
    LoadedPlugin plugin;
    const std::vector<std::uint8_t> bytes = plugin.instance.saveState();
    // A fresh instance fills the fixed chunk size exactly, with no trailing or missing bytes.
    ASSERT_EQ(bytes.size(), chunkSize);
    const DecodedChunk chunk = decodeChunk(bytes);
    ASSERT_EQ(chunk.values.size(), static_cast<size_t>(coreParameterCount));
    EXPECT_EQ(encodeChunk(chunk.values, true, 0), bytes);  // zero header, little-endian doubles, int16 0

    struct Known {
        int position;
        const char* name;
        float value;
    };
    // The expected values are float literals because each saved value is a float widened to
    // double.
    const Known known[] = {
        {position::Volume, "Volume", 0.26f},
        {position::Bass, "Bass", 0.5f},
        {position::OutFCutFreq, "OutFCutFreq", 1052.949951f},
        {position::PAOFFON, "PAOFFON", 1.0f},
        {position::OutFHighShelfGaindB, "OutFHighShelfGaindB", -4.22f},
        {position::OutFCutFreqR, "OutFCutFreqR", 728.460022f},
        {position::OutFHighShelfGaindBR, "OutFHighShelfGaindBR", -4.39f},
        {position::ToneL, "ToneL", 5.0f},
        {position::VIEW, "VIEW", 0.0f},
        {position::ScaleGUI, "Scale GUI", 3.0f},
    };
    for (const Known& row : known) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(chunk.values[static_cast<size_t>(row.position)], static_cast<double>(row.value));
    }

    // Every value is a float32 widened; continuous ones sit at the controller's default.
    const std::vector<ParameterInfo> infos = plugin.instance.parameterInfos();
    // Relies on the first coreParameterCount entries of parameterInfos lining up with the chunk
    // positions.
    for (int i = 0; i < coreParameterCount; ++i) {
        const ParameterInfo& info = infos[static_cast<size_t>(i)];
        const double value = chunk.values[static_cast<size_t>(i)];
        SCOPED_TRACE(text(info.title));
        EXPECT_EQ(value, narrowed(value));
        // List parameters must hold whole numbers from 0 to stepCount. The others are compared
        // with the controller's default in plain units, within 1e-5 times the larger of 1 and that
        // default; for a default of 1052.95 that allows about 0.0105.
        if ((info.flags & ParameterInfo::kIsList) != 0) {
            EXPECT_EQ(value, std::floor(value));
            EXPECT_GE(value, 0.0);
            EXPECT_LE(value, info.stepCount);
        } else {
            const double expected = plugin.controller()->normalizedParamToPlain(info.id, info.defaultNormalizedValue);
            EXPECT_NEAR(value, expected, 1e-5 * std::max(1.0, std::fabs(expected)));
        }
    }
}

TEST(StateChunk, SetStateThenGetStateGivesTheChunkBackThroughFloat) {
    LoadedPlugin plugin;
    const std::vector<double> values = spreadValues(plugin, 0.6180339887);
    // Written with bypass field 1; reading it back must give the same values narrowed to float and
    // the same field, while the controller's bypass parameter follows the flag.
    ASSERT_EQ(setComponentChunk(plugin.component(), encodeChunk(values, true, 1)), kResultOk);
    EXPECT_EQ(plugin.instance.saveState(), encodeChunk(narrowedAll(values), true, 1));
    EXPECT_EQ(plugin.controller()->getParamNormalized(bypassID), 1.0);
}

TEST(StateChunk, ChunkOfOneInstanceRestoresAnother) {
    LoadedPlugin source;
    IEditController* controller = source.controller();
    // These four changes go through the controller, before any processing happens.
    ASSERT_EQ(controller->setParamNormalized(0, 0.9), kResultOk);       // Volume
    ASSERT_EQ(controller->setParamNormalized(101, 0.75), kResultOk);    // ToneL
    ASSERT_EQ(controller->setParamNormalized(38, 0.2), kResultOk);      // OutFHighShelfGaindB
    ASSERT_EQ(controller->setParamNormalized(131077, 0.0), kResultOk);  // Scale GUI
    {
        SessionConfig config;
        ProcessingSession session(source.instance, config);
        // Bypass and OutFCutFreqR are queued as parameter changes, and one 64-sample block carries
        // them into the processor.
        session.nextChanges().add(bypassID, 0, 1.0);
        session.nextChanges().add(92, 0, 0.3);  // OutFCutFreqR, through the processor's own path
        renderBlocks(session, noiseChannels(2, 64, 1), {64});
    }
    const std::vector<std::uint8_t> saved = source.instance.saveState();
    const DecodedChunk savedChunk = decodeChunk(saved);
    // The saved chunk must carry the bypass that arrived during processing.
    ASSERT_EQ(savedChunk.bypass, 1);

    LoadedPlugin target;
    EXPECT_EQ(target.instance.restoreState(saved), kResultOk);
    // Restoring and saving again yields identical bytes, so nothing is lost for a chunk whose
    // values are already at float precision.
    EXPECT_EQ(target.instance.saveState(), saved);
    const std::vector<ParamID> ids = coreParameterIDs(target.instance);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE("id " + std::to_string(ids[i]));
        // The page selector is expected at 0 because a complete chunk returns the editor to its
        // first page; every other parameter must equal its saved plain value converted back to
        // normalised.
        const double expected =
            ids[i] == viewID ? 0.0 : target.controller()->plainParamToNormalized(ids[i], savedChunk.values[i]);
        EXPECT_NEAR(target.controller()->getParamNormalized(ids[i]), expected, 1e-6);
    }
    EXPECT_EQ(target.controller()->getParamNormalized(bypassID), 1.0);
}

// Reading is positional and stops at the first short read; what was read stays, nothing rolls back.
TEST(StateChunk, ProcessorSideShortAndLongChunks) {
    struct Row {
        const char* name;
        std::size_t length;  ///< bytes of the new chunk given to setState (SIZE_MAX: all, plus 16 more)
        std::int16_t bypassField;
        tresult expected;
        int restored;  ///< leading values taken from the new chunk
        std::int16_t bypassAfter;
    };
    // SIZE_MAX cannot be a real length here, so it marks the row that gets 16 extra bytes
    // appended.
    const std::size_t withExtra = std::numeric_limits<std::size_t>::max();
    // The 8-byte header must be complete before any value is taken, so 12 bytes restores nothing,
    // and 8 + 8 * 50 bytes restores exactly the first 50 values. Once every value is read but the
    // 2-byte field is incomplete, the flag is expected at 0 instead of the earlier 1, while
    // shorter chunks keep the 1. Any non-zero field bypasses: bytes 01 00, 00 01 and ff ff (int16
    // 1, 256 and -1) all read back as 1.
    const Row rows[] = {
        {"empty", 0, 0, kResultFalse, 0, 1},
        {"header only", 8, 0, kResultFalse, 0, 1},
        {"header and a partial value", 12, 0, kResultFalse, 0, 1},
        {"half the values", 8 + 8 * 50, 0, kResultFalse, 50, 1},
        {"values without bypass", 8 + 8 * coreParameterCount, 1, kResultFalse, coreParameterCount, 0},
        {"one byte of bypass", 8 + 8 * coreParameterCount + 1, 1, kResultFalse, coreParameterCount, 0},
        {"bypass 00 00", chunkSize, 0, kResultOk, coreParameterCount, 0},
        {"bypass 01 00", chunkSize, 1, kResultOk, coreParameterCount, 1},
        {"bypass 00 01", chunkSize, 0x0100, kResultOk, coreParameterCount, 1},
        {"bypass ff ff", chunkSize, -1, kResultOk, coreParameterCount, 1},
        {"extra bytes after the chunk", withExtra, 0, kResultOk, coreParameterCount, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoadedPlugin plugin;
        // Narrowed so the values compare equal to what saveState writes back.
        const std::vector<double> before = narrowedAll(spreadValues(plugin, 0.3819660113));
        // The starting state has bypass 1, so a row that clears the flag shows as a change.
        ASSERT_EQ(setComponentChunk(plugin.component(), encodeChunk(before, true, 1)), kResultOk);

        // A second spread with another phase supplies the incoming values.
        const std::vector<double> incoming = spreadValues(plugin, 0.6180339887);
        std::vector<std::uint8_t> bytes = encodeChunk(incoming, true, row.bypassField);
        // Every other row length is at most chunkSize, so this resize only shortens.
        if (row.length == withExtra) bytes.insert(bytes.end(), 16, 0xFF);
        else bytes.resize(row.length);
        EXPECT_EQ(setComponentChunk(plugin.component(), bytes), row.expected);

        // The expected state is the earlier chunk with its first `restored` values replaced by the
        // incoming ones at float precision, e.g. for "half the values" positions 0 to 49 are new
        // and the rest keep their earlier values.
        std::vector<double> expected = before;
        for (int i = 0; i < row.restored; ++i)
            expected[static_cast<size_t>(i)] = narrowed(incoming[static_cast<size_t>(i)]);
        EXPECT_EQ(plugin.instance.saveState(), encodeChunk(expected, true, row.bypassAfter));
        // The bypass parameter is only checked when the chunk was accepted.
        if (row.expected == kResultOk) {
            EXPECT_EQ(plugin.controller()->getParamNormalized(bypassID), row.bypassAfter ? 1.0 : 0.0);
        }
    }
}

TEST(StateChunk, BypassFieldZeroOneBypassesTheAudio) {
    LoadedPlugin plugin;
    const DecodedChunk defaults = decodeChunk(plugin.instance.saveState());
    // The field 0x0100 is stored little-endian as bytes 00 01; only the high byte is non-zero, and
    // the instance must still bypass.
    ASSERT_EQ(setComponentChunk(plugin.component(), encodeChunk(defaults.values, true, 0x0100)), kResultOk);
    SessionConfig config;
    ProcessingSession session(plugin.instance, config);
    const auto input = noiseChannels(2, 1000, 17);
    // bypassed: the input delayed by the reported latency
    const uint32 latency = plugin.processor()->getLatencySamples();
    EXPECT_EQ(latency, 127u);
    // Each channel is shifted right by `latency` zeros and cut back to the input length, so the
    // 1000-sample input gives 127 zeros followed by its first 873 samples.
    auto expected = input;
    for (auto& channel : expected) {
        channel.insert(channel.begin(), latency, 0.0f);
        channel.resize(input[0].size());
    }
    // Exact equality: the bypassed path changes no sample apart from the delay.
    EXPECT_EQ(renderBlocks(session, input, {256}).outputs, expected);
}

// The controller side: values are converted into the controller, the bypass field goes to the same
// flag processing reads, and only a complete chunk puts the editor back on its first page.
TEST(StateChunk, ControllerSideShortAndCompleteChunks) {
    struct Row {
        const char* name;
        std::size_t length;
        std::int16_t bypassField;
        tresult expected;
        int restored;
        std::int16_t bypassAfter;  ///< the processing flag afterwards, as getState reports it
        bool firstPage;
    };
    const Row rows[] = {
        {"header only", 8, 0, kResultFalse, 0, 1, false},
        {"half the values", 8 + 8 * 50, 0, kResultFalse, 50, 1, false},
        {"values without bypass", 8 + 8 * coreParameterCount, 1, kResultFalse, coreParameterCount, 0, false},
        {"bypass 00 01", chunkSize, 0x0100, kResultOk, coreParameterCount, 1, true},
        {"bypass off", chunkSize, 0, kResultOk, coreParameterCount, 0, true},
        {"extra bytes after the chunk", chunkSize + 5, 0, kResultOk, coreParameterCount, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoadedPlugin plugin;
        IEditController* controller = plugin.controller();
        const std::vector<ParamID> ids = coreParameterIDs(plugin.instance);
        const std::vector<double> previous = spreadValues(plugin, 0.3819660113);
        // The earlier state is loaded through the instance with bypass 1, so the bypass rows can
        // show the flag being cleared or kept.
        ASSERT_EQ(plugin.instance.restoreState(encodeChunk(previous, true, 1)), kResultOk);
        ASSERT_EQ(controller->setParamNormalized(viewID, 7.0 / lastViewPage),
                  kResultOk);  // a page other than the first
        const std::vector<double> before = controllerValues(plugin);
        const std::vector<std::uint8_t> processorBefore = plugin.instance.saveState();

        std::vector<double> incoming = spreadValues(plugin, 0.6180339887);
        // The incoming chunk asks for page 4; a complete chunk must still land on page 0, which
        // tells the first-page rule apart from copying the saved value.
        incoming[position::VIEW] = 4.0;
        std::vector<std::uint8_t> bytes = encodeChunk(incoming, true, row.bypassField);
        // The resize either cuts the chunk or pads it with 0xAB bytes, which a complete read must
        // ignore.
        bytes.resize(row.length, 0xAB);
        EXPECT_EQ(setControllerChunk(controller, bytes), row.expected);

        for (int i = 0; i < coreParameterCount; ++i) {
            const auto at = static_cast<size_t>(i);
            SCOPED_TRACE("id " + std::to_string(ids[at]));
            // The first `restored` parameters take the incoming plain values converted to
            // normalised; the rest, the page selected before included, must be unchanged for a
            // short chunk.
            double expected = i < row.restored ? controller->plainParamToNormalized(ids[at], incoming[at]) : before[at];
            if (ids[at] == viewID && row.firstPage) expected = 0.0;
            EXPECT_NEAR(controller->getParamNormalized(ids[at]), expected, 1e-6);
        }
        // The core keeps its values (the page selector aside) and takes the bypass flag.
        const DecodedChunk processor = decodeChunk(plugin.instance.saveState());
        // The processor is compared with its own state before the call, not with the incoming
        // chunk, because only the bypass flag and, for a complete chunk, the page selector may
        // change.
        DecodedChunk expectedProcessor = decodeChunk(processorBefore);
        if (row.firstPage) expectedProcessor.values[position::VIEW] = 0.0;
        EXPECT_EQ(processor.values, expectedProcessor.values);
        EXPECT_EQ(processor.bypass, row.bypassAfter);
    }
}

// Saved values that are not finite restore the default; finite ones outside the range are clamped.
TEST(StateChunk, UnusableValuesAreRepairedOnBothSides) {
    struct Row {
        const char* name;
        int position;
        double saved;
        double expected;  ///< NaN: the parameter's default
    };
    // The clamped rows show each range's ends: Bass stays within 0.1 to 1, Volume is at least
    // 0.02, OutFCutFreq is at most 3000, ToneL stays within 0 to 40, and VIEW is at most
    // lastViewPage.
    const Row rows[] = {
        {"Bass NaN", position::Bass, nan, nan},
        {"Bass +Inf", position::Bass, inf, nan},
        {"Bass -Inf", position::Bass, -inf, nan},
        {"Bass above", position::Bass, 1.7, 1.0},
        {"Bass below", position::Bass, -3.0, 0.1},
        {"Bass huge", position::Bass, 1e300, 1.0},
        {"Volume zero", position::Volume, 0.0, 0.02},
        {"OutFCutFreq -Inf", position::OutFCutFreq, -inf, nan},
        {"OutFCutFreq above", position::OutFCutFreq, 5000.0, 3000.0},
        {"ToneL NaN", position::ToneL, nan, nan},
        {"ToneL above", position::ToneL, 99.0, 40.0},
        {"ToneL below", position::ToneL, -3.0, 0.0},
        {"Scale GUI +Inf", position::ScaleGUI, inf, nan},
        {"VIEW above", position::VIEW, lastViewPage + 1.0, lastViewPage},
    };
    // One reference instance supplies the defaults and ids, while every row below uses fresh
    // instances.
    LoadedPlugin reference;
    const std::vector<double> defaults = decodeChunk(reference.instance.saveState()).values;
    const std::vector<ParamID> ids = coreParameterIDs(reference.instance);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto at = static_cast<size_t>(row.position);
        std::vector<double> values = defaults;
        // Only one slot is spoiled per row, so a change anywhere else also shows as a mismatch.
        values[at] = row.saved;
        const std::vector<std::uint8_t> bytes = encodeChunk(values, true, 0);
        // A non-finite save expects the default; otherwise the clamp limit at float precision is
        // expected, e.g. ToneL saved as 99 expects 40.0f.
        const double expected = std::isnan(row.expected) ? defaults[at] : narrowed(row.expected);

        LoadedPlugin processorSide;
        // Repaired chunks are still accepted; the bad value is corrected, and the chunk is not
        // refused.
        EXPECT_EQ(setComponentChunk(processorSide.component(), bytes), kResultOk);
        std::vector<double> expectedValues = defaults;
        expectedValues[at] = expected;
        EXPECT_EQ(decodeChunk(processorSide.instance.saveState()).values, expectedValues);

        // A separate instance, so the controller side cannot profit from the processor side's
        // repair.
        LoadedPlugin controllerSide;
        IEditController* controller = controllerSide.controller();
        EXPECT_EQ(setControllerChunk(controller, bytes), kResultOk);
        const double shown = controller->getParamNormalized(ids[at]);
        EXPECT_TRUE(std::isfinite(shown));
        // VIEW is left out because a complete chunk puts the editor on its first page whatever was
        // saved.
        if (ids[at] != viewID) {
            EXPECT_NEAR(shown, controller->plainParamToNormalized(ids[at], expected), 1e-6);
        }
    }
}

/// A chunk-shaped byte string with awkward doubles, a random bypass field and a random length.
std::vector<std::uint8_t> awkwardChunk(std::mt19937& random, const std::vector<std::uint8_t>& valid) {
    // Kinds 2 and 3 both reach the default branch, so half the chunks are built from chosen
    // doubles, and a quarter each are noise or flipped saves.
    std::uniform_int_distribution<int> kind(0, 3);
    // Lengths run from empty to 12 bytes past a whole chunk, so both short and long inputs occur.
    std::uniform_int_distribution<std::size_t> length(0, chunkSize + 12);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> bytes;
    switch (kind(random)) {
        case 0:  // noise of any length
            bytes.resize(length(random));
            for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(random));
            return bytes;
        case 1: {  // a saved chunk with a few bytes flipped, sometimes cut short
            bytes = valid;
            std::uniform_int_distribution<std::size_t> at(0, bytes.size() - 1);
            // 1 to 8 flips, each XOR mask between 1 and 255, so every flip changes its byte (two
            // flips may still land on the same byte).
            for (int flips = 1 + byte(random) % 8; flips > 0; --flips)
                bytes[at(random)] ^= static_cast<std::uint8_t>(1 + byte(random) % 255);
            // One time in four (a byte below 64) the length is redrawn; resize can also lengthen,
            // padding with zero bytes.
            if (byte(random) < 64) bytes.resize(length(random));
            return bytes;
        }
        default: {  // values drawn from the troublesome kinds of double
            const double specials[] = {nan, -nan, inf, -inf, 1e308, -1e308, 5e-324, -0.0, 0.0, 1e-30, 3e9, -7.5};
            // The range includes std::size(specials) itself; that extra index, drawn one time in
            // 13, takes an ordinary value from -1e4 to 1e4 instead.
            std::uniform_int_distribution<std::size_t> pick(0, std::size(specials));
            std::uniform_real_distribution<double> plain(-1e4, 1e4);
            std::vector<double> values;
            for (int i = 0; i < coreParameterCount; ++i) {
                const std::size_t which = pick(random);
                values.push_back(which < std::size(specials) ? specials[which] : plain(random));
            }
            // The bypass field is drawn from -128 to 127, so zero, positive and negative fields
            // all occur.
            bytes = encodeChunk(values, true, static_cast<std::int16_t>(byte(random) - 128));
            // Half of these chunks get a random length, which may cut or extend them.
            if (byte(random) < 128) bytes.resize(length(random));
            return bytes;
        }
    }
}

TEST(StateChunkFuzz, RandomAndTruncatedChunksNeverLeaveAnUnusableValue) {
    LoadedPlugin plugin;
    IEditController* controller = plugin.controller();
    const std::vector<ParameterInfo> infos = plugin.instance.parameterInfos();
    struct Range {
        double low;
        double high;
    };
    std::vector<Range> ranges;
    for (int i = 0; i < coreParameterCount; ++i) {
        const ParamID id = infos[static_cast<size_t>(i)].id;
        // Each parameter's plain range comes from the controller's ends at normalised 0 and 1.
        const double a = controller->normalizedParamToPlain(id, 0.0);
        const double b = controller->normalizedParamToPlain(id, 1.0);
        // min and max order the ends, so a decreasing mapping still gives low at most high; the
        // slack is 1e-6 of the span, at least 1e-6, e.g. about 0.003 for a span of 2990.
        const double slack = 1e-6 * std::max(1.0, std::fabs(b - a));
        ranges.push_back({std::min(a, b) - slack, std::max(a, b) + slack});
    }
    // One valid chunk from the fresh state serves as the base that kind 1 mutates.
    const std::vector<std::uint8_t> valid = plugin.instance.saveState();

    // A fixed seed makes every run draw the same 3000 chunks, so a failing round can be replayed.
    std::mt19937 random(90210);
    int accepted = 0;  // complete chunks, so the run is known to reach the values and the bypass field
    for (int round = 0; round < 3000; ++round) {
        const std::vector<std::uint8_t> bytes = awkwardChunk(random, valid);
        // Hosts restore the processor first and then the controller; try both orders.
        tresult processorAnswer = kResultFalse;
        tresult controllerAnswer = kResultFalse;
        // Even rounds restore the processor first and odd rounds the controller first.
        if (round % 2 == 0) {
            processorAnswer = setComponentChunk(plugin.component(), bytes);
            controllerAnswer = setControllerChunk(controller, bytes);
        } else {
            controllerAnswer = setControllerChunk(controller, bytes);
            processorAnswer = setComponentChunk(plugin.component(), bytes);
        }
        // Both sides must agree on every chunk, and they accept it exactly when it holds at least
        // chunkSize bytes; anything beyond is ignored.
        ASSERT_EQ(processorAnswer, controllerAnswer) << "round " << round;
        ASSERT_EQ(processorAnswer == kResultOk, bytes.size() >= chunkSize) << "round " << round;
        accepted += processorAnswer == kResultOk;

        // Whatever the answer, even after a partial read, every saved value must be finite and
        // inside its parameter's range.
        const DecodedChunk state = decodeChunk(plugin.instance.saveState());
        ASSERT_EQ(state.values.size(), static_cast<size_t>(coreParameterCount)) << "round " << round;
        for (int i = 0; i < coreParameterCount; ++i) {
            const double value = state.values[static_cast<size_t>(i)];
            const Range& range = ranges[static_cast<size_t>(i)];
            ASSERT_TRUE(std::isfinite(value) && value >= range.low && value <= range.high)
                << "round " << round << ", " << text(infos[static_cast<size_t>(i)].title) << " = " << value;
        }
        // Covers every parameter the instance lists, not only the core ones in the chunk.
        for (const ParameterInfo& info : infos) {
            const double normalized = controller->getParamNormalized(info.id);
            ASSERT_TRUE(std::isfinite(normalized) && normalized >= 0.0 && normalized <= 1.0)
                << "round " << round << ", " << text(info.title) << " = " << normalized;
        }
        // Rounds 499, 999 and so on up to 2999: six sessions render noise through whatever state
        // the fuzzing left.
        if (round % 500 == 499) {
            SessionConfig config;
            ProcessingSession session(plugin.instance, config);
            const RenderResult result =
                renderBlocks(session, noiseChannels(2, 2048, static_cast<std::uint32_t>(round)), {512});
            ASSERT_TRUE(allFinite(result.outputs)) << "round " << round;
        }
    }
    // More than a third of the rounds must be accepted, so complete chunks with all their values
    // and the bypass field are exercised many times.
    EXPECT_GT(accepted, 1000);
}

}  // namespace
}  // namespace cobalt::test
