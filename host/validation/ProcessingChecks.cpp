// Processing: block sizes, empty blocks, parameter flushes, test signals and non-finite input.
#include "host/validation/CheckSupport.h"
#include "host/validation/Checks.h"

#include <algorithm>
#include <cmath>

namespace cobalt::validation {
namespace {

// Runs a plug-in's audio processing through BlockDriver under unusual but legal host behaviour.
// Each check creates fresh instances from the CheckContext and starts them with startOrFail. It
// then feeds blocks through runBlocks, which returns an empty string when the blocks went well and
// a description of the problem otherwise. The checks cover fixed and randomly varying block sizes,
// zero-length blocks and parameter flushes without buffers, test signals, recovery after
// non-finite input, and agreement between in-place and separate-buffer processing.
// addProcessingChecks registers every check under a name and a number.
const InputSignal noise{Signal::noise, 0.5, 0.0};

void blockSizes(CheckContext& context) {
    // Sizes run from a single frame to 8192, with 63 and 511 sitting one below 64 and 512, so
    // lengths just short of a power of two are covered as well as the powers themselves.
    const int32 sizes[] = {1, 2, 63, 64, 511, 512, 4096, 8192};
    for (int32 size : sizes) {
        auto instance = context.newInstance();
        BlockDriver driver(*instance, context.nextSeed());
        DriverSetup setup;
        setup.maxBlockSize = size;
        // A start failure ends the whole check, so the remaining sizes are not tried.
        if (!startOrFail(context, driver, setup)) return;
        // A quarter of a second, at least 16 blocks.
        const int blocks = std::max(16, context.scaled(12000) / size);
        const std::string problem = runBlocks(driver, blocks, size, noise);
        context.expect(problem.empty(), "blocks of " + std::to_string(size) + ": " + problem);
        // Blocks shorter than the maximum, as at the end of a loop.
        const std::string shorter = runBlocks(driver, 4, std::max(1, size / 3), noise);
        context.expect(shorter.empty(), "blocks of " + std::to_string(std::max(1, size / 3)) + " with maximum " +
                                            std::to_string(size) + ": " + shorter);
    }
}

void varyingBlockSizes(CheckContext& context) {
    auto instance = context.newInstance();
    BlockDriver driver(*instance, context.nextSeed());
    DriverSetup setup;
    setup.maxBlockSize = 4096;
    if (!startOrFail(context, driver, setup)) return;
    const int blocks = context.scaled(3000, 100);
    for (int block = 0; block < blocks; ++block) {
        // Mostly small, sometimes up to the maximum, now and then empty.
        const double pick = context.uniform();
        // Assuming uniform() lies in [0, 1): about 5% of blocks are empty, 80% have 1 to 256
        // frames, and 15% have 257 up to the configured maximum of 4096.
        const int32 frames = pick < 0.05 ? 0 : pick < 0.85 ? context.uniformInt(1, 256) : context.uniformInt(257, 4096);
        const std::string problem = runBlocks(driver, 1, frames, noise);
        // The check stops at the first bad block, so one fault yields a single message naming the
        // block index and its length.
        if (!context.expect(problem.empty(),
                            "block " + std::to_string(block) + " of " + std::to_string(frames) + " frames: " + problem))
            return;
    }
    context.note(std::to_string(blocks) + " blocks");
}

void emptyBlocksAndFlushes(CheckContext& context) {
    auto instance = context.newInstance();
    BlockDriver driver(*instance, context.nextSeed());
    if (!startOrFail(context, driver, DriverSetup{})) return;
    const std::vector<ParameterInfo> parameters = writableParameters(*instance);
    // The loop stops early once any expectation has failed, so one fault does not repeat twenty
    // times.
    for (int round = 0; round < 20 && !context.failed(); ++round) {
        // Changes are queued before both the zero-length block and the flush, so each of these
        // calls carries parameter data without audio to process.
        queueRandomAutomation(context, driver, parameters, 1, 0.5, nullptr);
        const tresult empty = driver.process(0, noise);
        context.expect(empty == kResultOk, "a zero-length block answered " + std::to_string(empty));
        // A zero-length block must leave the output buffers as the driver left them, not merely
        // report success.
        context.expect(driver.lastOutputUntouched(), "a zero-length block wrote into the output buffers");
        queueRandomAutomation(context, driver, parameters, 1, 0.5, nullptr);
        const tresult flushed = driver.flush();
        context.expect(flushed == kResultOk, "a parameter flush without buffers answered " + std::to_string(flushed));
        // A random length from 1 to 1024 shows that ordinary processing resumes after the empty
        // block and the flush.
        const std::string problem = runBlocks(driver, 3, context.uniformInt(1, 1024), noise);
        context.expect(problem.empty(), "after empty blocks and flushes: " + problem);
    }
}

void testSignals(CheckContext& context) {
    struct Case {
        const char* name;
        InputSignal signal;
    };
    // The third field is the frequency; the square waves use full amplitude, like the full-scale
    // noise.
    const Case cases[] = {{"silence", {Signal::silence, 0.0, 0.0}},
                          {"full-scale noise", {Signal::noise, 1.0, 0.0}},
                          {"square wave at 50 Hz", {Signal::square, 1.0, 50.0}},
                          {"square wave at 1 kHz", {Signal::square, 1.0, 1000.0}},
                          {"square wave at 11 kHz", {Signal::square, 1.0, 11025.0}}};
    std::string peaks;
    for (const Case& row : cases) {
        auto instance = context.newInstance();
        BlockDriver driver(*instance, context.nextSeed());
        if (!startOrFail(context, driver, DriverSetup{})) return;
        double peak = 0.0;
        // runBlocks fills `peak` for this signal; the peak only goes into the note and never
        // decides pass or fail.
        const std::string problem = runBlocks(driver, context.scaled(200, 20), 480, row.signal, &peak);
        context.expect(problem.empty(), std::string(row.name) + ": " + problem);
        // Builds one line such as "peak silence …, full-scale noise …": the first entry gets the
        // "peak " prefix and later ones a comma.
        peaks += std::string(peaks.empty() ? "peak " : ", ") + row.name + " " + number(peak);
    }
    context.note(peaks);
}

void nonFiniteInput(CheckContext& context) {
    struct Case {
        const char* name;
        InputSignal signal;
    };
    const Case cases[] = {{"NaN", {Signal::notANumber, 0.0, 0.0}},
                          {"+Inf", {Signal::positiveInfinity, 0.0, 0.0}},
                          {"-Inf", {Signal::negativeInfinity, 0.0, 0.0}},
                          {"scattered NaN and Inf", {Signal::sprinkledNonFinite, 0.5, 0.0}}};
    for (const Case& row : cases) {
        auto instance = context.newInstance();
        BlockDriver driver(*instance, context.nextSeed());
        if (!startOrFail(context, driver, DriverSetup{})) return;
        // Ten clean blocks come first, so a plug-in that already fails on plain noise is reported
        // as such and not blamed on the non-finite input; the check moves on to the next case.
        if (!context.expect(runBlocks(driver, 10, 480, noise).empty(),
                            std::string(row.name) + ": fails before the test"))
            continue;
        // What comes out of the poisoned blocks is the plug-in's business; what comes after is not.
        for (int block = 0; block < 4; ++block) driver.process(480, row.signal);
        runBlocks(driver, 100, 480, noise);  // one second to recover
        // Only this second run of 100 blocks is judged; the result of the recovery run above is
        // discarded.
        const std::string problem = runBlocks(driver, 100, 480, noise);
        context.expect(problem.empty(), std::string(row.name) + " input is still felt after a second: " + problem);
    }
}

void inPlaceProcessing(CheckContext& context) {
    // Two fresh instances fed the same input, one with separate buffers, one in place, must agree.
    std::vector<std::vector<double>> outputs[2];
    // Both drivers share one seed, so, as the comment above requires, the two instances receive
    // the same input and only the buffer layout differs.
    const std::uint32_t seed = context.nextSeed();
    for (int inPlace = 0; inPlace < 2; ++inPlace) {
        auto instance = context.newInstance();
        BlockDriver driver(*instance, seed);
        DriverSetup setup;
        // The loop index doubles as the slot in `outputs`: 0 holds separate buffers, 1 holds in
        // place.
        setup.inPlace = inPlace == 1;
        setup.maxBlockSize = 256;
        if (!startOrFail(context, driver, setup)) return;
        for (int block = 0; block < 200; ++block) {
            const std::string problem = runBlocks(driver, 1, 256, noise);
            if (!context.expect(problem.empty(),
                                std::string(inPlace ? "in place" : "separate buffers") + ": " + problem))
                return;
            // After 200 blocks, each channel holds 200 × 256 = 51200 samples in order.
            outputs[inPlace].resize(static_cast<size_t>(driver.outputChannels()));
            for (int32 c = 0; c < driver.outputChannels(); ++c)
                for (int32 i = 0; i < 256; ++i)
                    outputs[inPlace][static_cast<size_t>(c)].push_back(driver.outputSample(c, i));
        }
    }
    for (size_t c = 0; c < outputs[0].size(); ++c) {
        const auto& a = outputs[0][c];
        const auto& b = outputs[1][c];
        // Samples must match exactly, with no tolerance; if the in-place run ends earlier, the
        // first missing sample counts as a difference.
        const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        if (mismatch.first != a.end()) {
            // The position counts samples across blocks, so sample 300 is frame 44 of the second
            // block.
            context.fail("channel " + std::to_string(c) + " differs in place from sample " +
                         std::to_string(mismatch.first - a.begin()) + " on");
            return;
        }
    }
}

}  // namespace

void addProcessingChecks(std::vector<Check>& checks) {
    checks.push_back({"processing.block-sizes", 1, blockSizes});
    checks.push_back({"processing.varying-block-sizes", 1, varyingBlockSizes});
    checks.push_back({"processing.empty-blocks-and-flushes", 1, emptyBlocksAndFlushes});
    checks.push_back({"processing.test-signals", 1, testSignals});
    checks.push_back({"processing.non-finite-input", 1, nonFiniteInput});
    // Only the in-place check is registered with 2 in the number field; all the others use 1.
    checks.push_back({"processing.in-place", 2, inPlaceProcessing});
}

}  // namespace cobalt::validation
