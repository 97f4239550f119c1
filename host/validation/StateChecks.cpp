// State: round trips, restoring another instance, damaged chunks, bypass through state.
#include "host/validation/CheckSupport.h"
#include "host/validation/Checks.h"
#include "host/validation/ChunkStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace cobalt::validation {
namespace {

// Checks how a plug-in saves and restores its component state. Instances come from the
// CheckContext and are driven to non-default values by randomise, which sends random automation
// through both process() and the controller. State is read with stateOf and written back with
// setComponentOnly, which reaches the component alone, or restoreComponentState, which reaches the
// component and the controller. firstDifference compares chunks byte for byte, and sameSetting
// compares controller values with a tolerance that depends on the parameter kind. Generated
// damaged and cut chunks test that loading bad data keeps controller values usable and output
// finite, and that bytes past a chunk's end never affect the outcome. The bypass check follows the
// bypass parameter through a saved state into a new instance.
const InputSignal noise{Signal::noise, 0.5, 0.0};

/// The parameters a host would randomise: writable ones other than the program change, which loads
/// a whole set of values behind the host's back.
std::vector<ParameterInfo> randomisable(const host::PluginInstance& instance) {
    // Keeps the writableParameters order and drops only those flagged kIsProgramChange.
    std::vector<ParameterInfo> list;
    for (const ParameterInfo& info : writableParameters(instance))
        if ((info.flags & ParameterInfo::kIsProgramChange) == 0) list.push_back(info);
    return list;
}

/// Moves every randomisable parameter through process() and the controller, as host automation does.
bool randomise(CheckContext& context, host::PluginInstance& instance, BlockDriver& driver) {
    const std::vector<ParameterInfo> parameters = randomisable(instance);
    // Eight blocks of 256 frames: the first block moves every parameter (fraction 1.0), the rest
    // about half; passing the controller keeps its values in step with the processor.
    for (int block = 0; block < 8; ++block) {
        queueRandomAutomation(context, driver, parameters, 256, block == 0 ? 1.0 : 0.5, instance.controller());
        const std::string problem = runBlocks(driver, 1, 256, noise);
        // Returns false at the first bad block, and callers then end their check.
        if (!context.expect(problem.empty(), "while setting random values: " + problem)) return false;
    }
    // Eight more blocks without new changes must also stay finite before the state is read.
    return context.expect(runBlocks(driver, 8, 256, noise).empty(), "after setting random values: output not finite");
}

std::vector<std::uint8_t> stateOf(CheckContext& context, host::PluginInstance& instance, const std::string& when) {
    bool ok = false;
    // On failure the expectation is recorded, but the bytes are still returned, so callers go on
    // comparing whatever came back.
    std::vector<std::uint8_t> bytes = saveComponentState(instance.component(), ok);
    context.expect(ok, "getState failed " + when);
    return bytes;
}

tresult setComponentOnly(host::PluginInstance& instance, const std::vector<std::uint8_t>& bytes) {
    // The stream is created here and released once setState returns; the controller never sees
    // these bytes.
    auto* stream = new ChunkStream(bytes);
    const tresult result = instance.component()->setState(stream);
    stream->release();
    return result;
}

std::string firstDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // An empty result means identical, so callers test it with empty().
    if (a == b) return {};
    if (a.size() != b.size()) return std::to_string(a.size()) + " bytes became " + std::to_string(b.size());
    // Both sizes are equal here, so the three-iterator mismatch cannot read past b; for example
    // {1,2,3} against {1,9,3} gives "byte 1 of 3 differs".
    const auto at = std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
    return "byte " + std::to_string(at) + " of " + std::to_string(a.size()) + " differs";
}

void roundTrips(CheckContext& context) {
    auto instance = context.newInstance();
    const std::vector<std::uint8_t> fresh = stateOf(context, *instance, "on a fresh instance");
    // The fresh state is checked before any processing or automation, so a default state that
    // fails its own round trip is caught separately.
    context.expect(setComponentOnly(*instance, fresh) == kResultOk, "setState refused the plug-in's own fresh state");
    const std::string freshTrip = firstDifference(fresh, stateOf(context, *instance, "after setState"));
    context.expect(freshTrip.empty(), "fresh state round trip: " + freshTrip);

    BlockDriver driver(*instance, context.nextSeed());
    if (!startOrFail(context, driver, DriverSetup{})) return;
    const int rounds = context.scaled(20, 3);
    for (int round = 0; round < rounds && !context.failed(); ++round) {
        if (!randomise(context, *instance, driver)) return;
        const std::vector<std::uint8_t> saved = stateOf(context, *instance, "after automation");
        // Two reads with nothing in between must agree byte for byte; otherwise the round-trip
        // comparison below would fail for reasons unrelated to setState.
        context.expect(firstDifference(saved, stateOf(context, *instance, "twice")).empty(),
                       "two getState calls in a row differ");
        context.expect(setComponentOnly(*instance, saved) == kResultOk, "setState refused the plug-in's own state");
        const std::string trip = firstDifference(saved, stateOf(context, *instance, "after setState"));
        context.expect(trip.empty(), "round " + std::to_string(round) + ": " + trip);
        // The instance keeps running after setState, and its output must stay finite.
        context.expect(runBlocks(driver, 8, 256, noise).empty(), "after setState: output not finite");
    }
    context.note(std::to_string(rounds) + " random states, " + std::to_string(fresh.size()) + " bytes");
}

/// Whether two normalised values mean the same setting of `info`.
bool sameSetting(const ParameterInfo& info, double a, double b) {
    // Bypass counts as on or off around 0.5. Stepped values are compared by rounded step: with
    // stepCount 4, 0.24 and 0.26 both round to step 1. Continuous values may differ by up to 1e-4.
    if (info.flags & ParameterInfo::kIsBypass) return (a > 0.5) == (b > 0.5);
    if (info.stepCount > 0) return std::lround(a * info.stepCount) == std::lround(b * info.stepCount);
    return std::fabs(a - b) <= 1e-4;
}

void anotherInstance(CheckContext& context) {
    const int rounds = context.scaled(10, 2);
    for (int round = 0; round < rounds && !context.failed(); ++round) {
        auto source = context.newInstance();
        BlockDriver driver(*source, context.nextSeed());
        if (!startOrFail(context, driver, DriverSetup{}) || !randomise(context, *source, driver)) return;
        const std::vector<std::uint8_t> saved = stateOf(context, *source, "on the source instance");

        auto target = context.newInstance();
        std::vector<double> before;
        // `before` is filled in the order of `parameters`, and only when the target has a
        // controller; the loop below indexes both together.
        const std::vector<ParameterInfo> parameters = target->parameterInfos();
        if (target->controller())
            for (const ParameterInfo& info : parameters)
                before.push_back(target->controller()->getParamNormalized(info.id));
        // Only the component receives the chunk here; the controller gets it separately below
        // through setComponentState.
        context.expect(setComponentOnly(*target, saved) == kResultOk, "setState refused another instance's state");
        const std::string difference = firstDifference(saved, stateOf(context, *target, "on the restored instance"));
        context.expect(difference.empty(), "restored instance saves a different state: " + difference);

        // The controller, given the same chunk, takes the source's settings.
        IEditController* controller = target->controller();
        // Without a controller, only the byte round trip is checked, and the restored instance is
        // not run.
        if (!controller) continue;
        auto* stream = new ChunkStream(saved);
        controller->setComponentState(stream);
        stream->release();
        for (size_t i = 0; i < parameters.size(); ++i) {
            const ParameterInfo& info = parameters[i];
            if (!isWritable(info)) continue;
            const double restored = controller->getParamNormalized(info.id);
            // So only parameters whose value the chunk moved away from the target's own start
            // value are compared with the source.
            if (sameSetting(info, restored, before[i])) continue;  // not carried by the state, or unchanged
            const double original = source->controller()->getParamNormalized(info.id);
            context.expect(sameSetting(info, restored, original), "parameter " + describe(info) + " restores as " +
                                                                      number(restored) + ", the source has " +
                                                                      number(original));
        }
        // The target is started only after its state was set, and must then produce 20 finite
        // blocks.
        BlockDriver restoredDriver(*target, context.nextSeed());
        if (startOrFail(context, restoredDriver, DriverSetup{}))
            context.expect(runBlocks(restoredDriver, 20, 256, noise).empty(), "restored instance: output not finite");
    }
    context.note(std::to_string(rounds) + " instances");
}

/// A damaged copy of `base`; `kind` says how, for messages.
std::vector<std::uint8_t> damagedChunk(CheckContext& context, const std::vector<std::uint8_t>& base,
                                       std::string& kind) {
    std::vector<std::uint8_t> bytes = base;
    const auto size = static_cast<int32>(base.size());
    // Five kinds, one per value 0 to 4: random bytes, truncation, changed bytes, unusual numbers,
    // and appended bytes.
    switch (context.uniformInt(0, 4)) {
        case 0: {
            kind = "random bytes";
            // The length is anything from 0 to twice the base size; for example, a 100-byte base
            // gives 0 to 200 bytes, and an empty base still allows up to 16.
            bytes.resize(static_cast<size_t>(context.uniformInt(0, 2 * std::max(size, 8))));
            for (auto& byte : bytes) byte = static_cast<std::uint8_t>(context.uniformInt(0, 255));
            break;
        }
        case 1:
            kind = "truncated";
            // A truncated chunk keeps 0 to size-1 bytes, so it is always shorter than the base
            // unless the base is empty.
            bytes.resize(static_cast<size_t>(context.uniformInt(0, std::max(size - 1, 0))));
            break;
        case 2: {
            kind = "bytes changed";
            const int changes = context.uniformInt(1, 8);
            // The same position may be hit more than once; an empty base is left unchanged.
            for (int i = 0; i < changes && !bytes.empty(); ++i)
                bytes[static_cast<size_t>(context.uniformInt(0, size - 1))] =
                    static_cast<std::uint8_t>(context.uniformInt(0, 255));
            break;
        }
        case 3: {
            kind = "unusual numbers";
            const double doubles[] = {std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      1e300,
                                      -1e300,
                                      5e-324,
                                      -0.0};
            const float floats[] = {std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    3e38f,
                                    -3e38f,
                                    1e-45f};
            const int changes = context.uniformInt(1, 6);
            // Values are written at offsets that are multiples of 8 (doubles) or 4 (floats) from
            // the chunk start, limited to where a whole value fits. For a 20-byte chunk, doubles
            // go at 0 or 8 and floats at 0 to 16. A chunk under 4 bytes stays unchanged.
            for (int i = 0; i < changes; ++i) {
                if (context.uniform() < 0.5 && size >= 8) {
                    // The index range 0 to 6 covers all seven doubles, and 0 to 5 covers all six
                    // floats below.
                    const double value = doubles[context.uniformInt(0, 6)];
                    std::memcpy(bytes.data() + 8 * context.uniformInt(0, size / 8 - 1), &value, 8);
                } else if (size >= 4) {
                    const float value = floats[context.uniformInt(0, 5)];
                    std::memcpy(bytes.data() + 4 * context.uniformInt(0, size / 4 - 1), &value, 4);
                }
            }
            break;
        }
        default: {
            kind = "extra bytes";
            const int extra = context.uniformInt(1, 64);
            for (int i = 0; i < extra; ++i) bytes.push_back(static_cast<std::uint8_t>(context.uniformInt(0, 255)));
            break;
        }
    }
    return bytes;
}

/// Which rounds of the damaged chunks a check loads: the first half or the second. The two halves are two
/// checks, so that each takes half the time; each alternates between both bases as the whole would.
enum class Rounds { first, second };

void damagedChunks(CheckContext& context, Rounds rounds) {
    auto instance = context.newInstance();
    BlockDriver driver(*instance, context.nextSeed());
    if (!startOrFail(context, driver, DriverSetup{})) return;
    std::vector<std::vector<std::uint8_t>> bases{stateOf(context, *instance, "on a fresh instance")};
    if (!randomise(context, *instance, driver)) return;
    bases.push_back(stateOf(context, *instance, "after automation"));
    const std::vector<ParameterInfo> parameters = instance->parameterInfos();

    // `n` counts across both halves, so each half alternates bases by n % 2 as the undivided run
    // would; with 101 chunks, the first half loads 0 to 49 and the second 50 to 100.
    const int chunks = roundsForChunk(context.scaled(3000, 100), std::max(bases[0].size(), bases[1].size()), 100);
    const int from = rounds == Rounds::first ? 0 : chunks / 2;
    const int to = rounds == Rounds::first ? chunks / 2 : chunks;
    for (int n = from; n < to; ++n) {
        std::string kind;
        // Even rounds damage the fresh state and odd rounds the randomised one.
        const std::vector<std::uint8_t> chunk = damagedChunk(context, bases[static_cast<size_t>(n % 2)], kind);
        const std::string which =
            "chunk " + std::to_string(n) + " (" + kind + ", " + std::to_string(chunk.size()) + " bytes)";
        // The return value is ignored: refusing a damaged chunk is allowed, but afterwards the
        // controller must hold usable values and six blocks of 64 frames must come out clean.
        restoreComponentState(instance->component(), instance->controller(), chunk);
        const std::string value = unusableControllerValue(instance->controller(), parameters);
        if (!context.expect(value.empty(), which + ": " + value)) return;
        const std::string problem = runBlocks(driver, 6, 64, noise);
        if (!context.expect(problem.empty(), which + ": " + problem)) return;
    }
    // And a clean state still loads afterwards.
    context.expect(setComponentOnly(*instance, bases[1]) == kResultOk,
                   "a valid state is refused after the damaged ones");
    context.expect(firstDifference(bases[1], stateOf(context, *instance, "after the damaged chunks")).empty(),
                   "a valid state no longer round-trips after the damaged ones");
    context.note("chunks " + std::to_string(from) + " to " + std::to_string(to - 1) + " of " + std::to_string(chunks));
}

void damagedChunksFirst(CheckContext& context) { damagedChunks(context, Rounds::first); }

void damagedChunksSecond(CheckContext& context) { damagedChunks(context, Rounds::second); }

/// What a chunk leaves behind: the component's state and the controller's values.
struct LoadOutcome {
    // What getState returns after the load.
    std::vector<std::uint8_t> state;
    // One value per parameterInfos entry, in that order; empty when the instance has no
    // controller.
    std::vector<double> values;
};

/// Restores `base` completely, then loads `chunk` over it with short reads filled by `fill`.
LoadOutcome loadOver(CheckContext& context, host::PluginInstance& instance, const std::vector<std::uint8_t>& base,
                     const std::vector<std::uint8_t>& chunk, std::uint8_t fill) {
    // The full base is restored first, so any value the cut chunk fails to set is the same in both
    // loads being compared.
    restoreComponentState(instance.component(), instance.controller(), base);
    auto* stream = new ChunkStream(chunk, fill);
    // The result of setState is ignored; only the observable outcome matters.
    instance.component()->setState(stream);
    if (instance.controller()) {
        // The component's read moved the stream position, so it is rewound and the controller
        // reads the same bytes from the start.
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        instance.controller()->setComponentState(stream);
    }
    stream->release();
    LoadOutcome outcome;
    outcome.state = stateOf(context, instance, "after a short chunk");
    if (instance.controller())
        for (const ParameterInfo& info : instance.parameterInfos())
            outcome.values.push_back(instance.controller()->getParamNormalized(info.id));
    return outcome;
}

/// Which cuts of a chunk a short-chunks check loads: those of an even length, or those of an odd one. The
/// two are two checks, so that each takes half the time (every cut loads the whole state twice), spread
/// evenly over short and long cuts.
enum class Cuts { even, odd };

void shortChunks(CheckContext& context, Cuts cuts) {
    auto instance = context.newInstance();
    const std::vector<std::uint8_t> fresh = stateOf(context, *instance, "on a fresh instance");
    BlockDriver driver(*instance, context.nextSeed());
    // The cuts come from the fresh state but are loaded over the randomised base, so values a cut
    // leaves unset differ from the cut's own source.
    if (!startOrFail(context, driver, DriverSetup{}) || !randomise(context, *instance, driver)) return;
    const std::vector<std::uint8_t> base = stateOf(context, *instance, "after automation");
    driver.stop();

    // Every cut of a small chunk; the ends and a random sample of a large one (of this check's lengths).
    const auto size = static_cast<int32>(fresh.size());
    std::vector<int32> lengths;
    const int32 budget = roundsForChunk(context.scaled(400, 40), fresh.size(), 40);
    // Each check takes one parity of lengths. When the chunk exceeds the budget, it keeps the 8
    // shortest and 8 longest and samples the rest with probability budget/size. For example, size
    // 1000 and budget 200 give 500 even lengths, 16 ends, and about 0.2 × 484 ≈ 97 sampled ones.
    for (int32 length = cuts == Cuts::even ? 0 : 1; length < size; length += 2)
        if (size <= budget || length < 16 || length >= size - 16 || context.uniform() < double(budget) / size)
            lengths.push_back(length);

    const std::vector<ParameterInfo> parameters = instance->parameterInfos();
    for (int32 length : lengths) {
        // Length 0, in the even check, loads an empty stream.
        const std::vector<std::uint8_t> cut(fresh.begin(), fresh.begin() + length);
        // The same bytes delivered, different bytes behind them: the outcome must not change.
        const LoadOutcome nanFilled = loadOver(context, *instance, base, cut, ChunkStream::nanPoison);
        const LoadOutcome zeroFilled = loadOver(context, *instance, base, cut, 0x00);
        const std::string which = "the first " + std::to_string(length) + " of " + std::to_string(size) + " bytes";
        // The saved states must match byte for byte; the message names the first difference.
        if (!context.expect(nanFilled.state == zeroFilled.state,
                            "setState of " + which + " depends on bytes past the end (" +
                                firstDifference(nanFilled.state, zeroFilled.state) + " in the saved state)"))
            return;
        for (size_t i = 0; i < nanFilled.values.size(); ++i) {
            const double a = nanFilled.values[i];
            const double b = zeroFilled.values[i];
            // NaN never equals itself, so two NaN values are treated as the same outcome
            // explicitly.
            if (!context.expect(a == b || (std::isnan(a) && std::isnan(b)),
                                "setComponentState of " + which + " depends on bytes past the end (parameter " +
                                    describe(parameters[i]) + ")"))
                return;
        }
    }
    context.note(std::to_string(lengths.size()) + " cuts of " + std::to_string(size) + " bytes, of " +
                 (cuts == Cuts::even ? "even" : "odd") + " lengths");
}

void shortChunksEven(CheckContext& context) { shortChunks(context, Cuts::even); }

void shortChunksOdd(CheckContext& context) { shortChunks(context, Cuts::odd); }

/// The input of one block, per channel, kept for the next block's comparison.
using BlockInput = std::vector<std::vector<double>>;

BlockInput inputOf(const BlockDriver& driver, int32 frames) {
    // A negative channel count becomes zero channels, giving an empty input.
    BlockInput input(static_cast<size_t>(std::max(driver.mainInputChannels(), 0)));
    for (size_t c = 0; c < input.size(); ++c)
        for (int32 i = 0; i < frames; ++i) input[c].push_back(driver.inputSample(static_cast<int32>(c), i));
    return input;
}

/// Whether the last block passed its input through unchanged on the channels both sides have, delayed
/// by the reported latency (at most one block): the first `latency` frames continue `previous`.
bool passedThrough(const BlockDriver& driver, int32 frames, int32 latency, const BlockInput& previous) {
    // Only channels present on both the main input and the main output are compared.
    const int32 channels = std::min(driver.mainInputChannels(), driver.mainOutputChannels());
    for (int32 c = 0; c < channels; ++c)
        for (int32 i = 0; i < frames; ++i) {
            // With 480 frames and latency 100, output frames 0 to 99 must equal
            // previous[380..479], and frame 100 must equal input frame 0. Callers keep latency at
            // most `frames` so the index stays in range.
            const double expected = i >= latency
                                        ? driver.inputSample(c, i - latency)
                                        : previous[static_cast<size_t>(c)][static_cast<size_t>(frames - latency + i)];
            // Pass-through must be bit-exact; no tolerance is allowed.
            if (driver.outputSample(c, i) != expected) return false;
        }
    // With no shared channel, the result is false, so a plug-in without audio on both sides never
    // passes by default.
    return channels > 0;
}

void bypass(CheckContext& context) {
    auto instance = context.newInstance();
    ParamID bypassID = 0;
    if (!instance->controller()) {
        context.skip("the plug-in has no edit controller");
        return;
    }
    if (!instance->findParameterWithFlag(ParameterInfo::kIsBypass, bypassID)) {
        context.skip("the plug-in has no bypass parameter");
        return;
    }
    const bool hasInput = instance->component()->getBusCount(kAudio, kInput) > 0;
    bool comparable = hasInput;
    // The change reaches the processor as a parameter change at offset 0 and the controller
    // directly, so a state saved afterwards sees bypass on both sides.
    auto switchBypass = [&](BlockDriver& driver, host::PluginInstance& plugin, bool on) {
        driver.changes().add(bypassID, 0, on ? 1.0 : 0.0);
        plugin.controller()->setParamNormalized(bypassID, on ? 1.0 : 0.0);
    };
    // Settled bypass passes the input through; blocks of 480, 20 to settle, 10 compared.
    auto checkPassThrough = [&](BlockDriver& driver, host::PluginInstance& plugin, const std::string& how) {
        if (!context.expect(runBlocks(driver, 20, 480, noise).empty(), how + ": output not finite")) return;
        // A bypassed plug-in delays its input by the latency it reports, which hosts compensate.
        const auto latency = static_cast<int32>(plugin.processor()->getLatencySamples());
        // Recomputed on each call, so the final note reflects the last instance checked; with
        // latency above one block, a single previous block cannot supply the delayed samples.
        comparable = hasInput && latency <= 480;
        // The reference is the input of the last of the 20 settling blocks.
        BlockInput previous = inputOf(driver, 480);
        for (int block = 0; block < 10 && comparable; ++block) {
            driver.process(480, noise);
            if (!context.expect(passedThrough(driver, 480, latency, previous),
                                how + ": output is not the input delayed by the latency"))
                return;
            previous = inputOf(driver, 480);
        }
    };

    BlockDriver driver(*instance, context.nextSeed());
    if (!startOrFail(context, driver, DriverSetup{})) return;
    context.expect(runBlocks(driver, 10, 480, noise).empty(), "before bypass: output not finite");
    // The active state is saved before bypass is switched on, so it can later switch the restored
    // instance back off through state alone.
    const std::vector<std::uint8_t> active = stateOf(context, *instance, "before bypass");
    switchBypass(driver, *instance, true);
    checkPassThrough(driver, *instance, "bypassed through the parameter");
    const std::vector<std::uint8_t> bypassed = stateOf(context, *instance, "while bypassed");
    switchBypass(driver, *instance, false);
    context.expect(runBlocks(driver, 20, 480, noise).empty(), "after bypass: output not finite");

    auto restored = context.newInstance();
    BlockDriver restoredDriver(*restored, context.nextSeed());
    if (!startOrFail(context, restoredDriver, DriverSetup{})) return;
    // The restored instance is already running when the bypassed state arrives, so bypass must
    // take effect without a restart.
    restoreComponentState(restored->component(), restored->controller(), bypassed);
    context.expect(restored->controller()->getParamNormalized(bypassID) > 0.5,
                   "a bypassed state leaves the controller's bypass parameter off");
    checkPassThrough(restoredDriver, *restored, "bypassed through the state");
    // Loading the active state afterwards must turn bypass off again in the controller, and output
    // must stay finite.
    restoreComponentState(restored->component(), restored->controller(), active);
    context.expect(restored->controller()->getParamNormalized(bypassID) < 0.5,
                   "an active state leaves the controller's bypass parameter on");
    context.expect(runBlocks(restoredDriver, 20, 480, noise).empty(),
                   "active again through the state: output not finite");
    // Only the note depends on `comparable`; a skipped comparison never fails the check.
    if (!comparable) context.note("pass-through not compared (latency above a block, or no input)");
}

}  // namespace

// The short-chunk and damaged-chunk checks are each registered as two halves under separate names.
void addStateChecks(std::vector<Check>& checks) {
    checks.push_back({"state.round-trip", 1, roundTrips});
    checks.push_back({"state.another-instance", 1, anotherInstance});
    checks.push_back({"state.short-chunks.even", 1, shortChunksEven});
    checks.push_back({"state.short-chunks.odd", 1, shortChunksOdd});
    checks.push_back({"state.damaged-chunks.first", 1, damagedChunksFirst});
    checks.push_back({"state.damaged-chunks.second", 1, damagedChunksSecond});
    checks.push_back({"state.bypass", 1, bypass});
}

}  // namespace cobalt::validation
