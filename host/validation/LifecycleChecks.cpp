// Creation and teardown, activation cycles, sample rates, sample sizes and bus layouts.
#include "host/validation/CheckSupport.h"
#include "host/validation/Checks.h"

#include <cmath>

namespace cobalt::validation {
namespace {

// One noise input shared by every block run in these checks.
const InputSignal noise{Signal::noise, 0.5, 0.0};

// Creates, initializes, terminates and releases the audio class many times over, with one host
// object shared by every cycle.
void createInitializeTerminate(CheckContext& context) {
    IPluginFactory* factory = context.module().factory();
    PClassInfo info{};
    factory->getClassInfo(context.audioClass(), &info);
    const int cycles = context.scaled(100, 5);
    auto* host = new host::HostApplication();
    // The loop ends at the first failure, so a broken plug-in reports one cycle, not all of them.
    for (int cycle = 0; cycle < cycles && !context.failed(); ++cycle) {
        void* object = nullptr;
        if (!context.expect(factory->createInstance(info.cid, IComponent::iid, &object) == kResultOk && object,
                            "cycle " + std::to_string(cycle) + ": createInstance failed"))
            break;
        auto* component = static_cast<IComponent*>(object);
        context.expect(component->initialize(host) == kResultOk,
                       "cycle " + std::to_string(cycle) + ": initialize failed");
        context.expect(component->terminate() == kResultOk, "cycle " + std::to_string(cycle) + ": terminate failed");
        component->release();
    }
    host->release();
    context.note(std::to_string(cycles) + " cycles");
}

// Starts and stops one instance repeatedly, each time with a random maximum block size and a few
// blocks of noise, so that activation state cannot depend on a single fixed setup.
void activationCycles(CheckContext& context) {
    auto instance = context.newInstance();
    BlockDriver driver(*instance, context.nextSeed());
    const int cycles = context.scaled(50, 5);
    DriverSetup setup;
    for (int cycle = 0; cycle < cycles && !context.failed(); ++cycle) {
        setup.maxBlockSize = context.uniformInt(32, 1024);
        if (!startOrFail(context, driver, setup)) break;
        // Between 1 and 6 blocks per cycle, each as large as the block size just chosen.
        const std::string problem = runBlocks(driver, context.uniformInt(1, 6), setup.maxBlockSize, noise);
        context.expect(problem.empty(), "cycle " + std::to_string(cycle) + ": " + problem);
        driver.stop();
    }
    // A second deactivation and an activation without processing must be harmless too.
    instance->component()->setActive(false);
    instance->component()->setActive(true);
    instance->component()->setActive(false);
    context.note(std::to_string(cycles) + " cycles");
}

void sampleRates(CheckContext& context) {
    auto instance = context.newInstance();
    BlockDriver driver(*instance, context.nextSeed());
    // Six rates, visited upward in the first pass and downward in the second, on one instance.
    const double rates[] = {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0};
    // Up and down again on one instance, as a project moving between rates does.
    for (int pass = 0; pass < 2 && !context.failed(); ++pass) {
        for (int i = 0; i < 6; ++i) {
            // Pass 1 reads the table backwards: i = 0 gives rates[5], 192000 Hz, and i = 5 gives
            // 22050 Hz.
            const double rate = rates[pass == 0 ? i : 5 - i];
            DriverSetup setup;
            setup.sampleRate = rate;
            setup.maxBlockSize = 512;
            if (!startOrFail(context, driver, setup)) break;
            // About a quarter second of audio at each rate: at 48000 Hz, 48000 × 0.25 / 512 =
            // 23.4, rounded up to 24 blocks; at 22050 Hz it is 11 blocks.
            const int blocks = static_cast<int>(std::ceil(rate * 0.25 / 512.0));
            const std::string problem = runBlocks(driver, blocks, 512, noise);
            if (!context.expect(problem.empty(), number(rate) + " Hz: " + problem)) break;
            driver.stop();
        }
    }
}

// 32-bit support is required; 64-bit is optional, but the two answers about it must agree with
// each other, and when it is claimed it must process.
void sampleSizes(CheckContext& context) {
    auto instance = context.newInstance();
    IAudioProcessor* processor = instance->processor();
    context.expect(processor->canProcessSampleSize(kSample32) == kResultTrue, "32-bit samples refused");
    const bool wide = processor->canProcessSampleSize(kSample64) == kResultTrue;
    if (!wide) {
        // The fields are, in order: process mode, sample size, maximum block size and sample rate,
        // so only the sample size differs from an ordinary setup.
        ProcessSetup setup{kRealtime, kSample64, 512, 48000.0};
        context.expect(processor->setupProcessing(setup) != kResultOk,
                       "refuses 64-bit samples in canProcessSampleSize but accepts them in setupProcessing");
        context.note("32-bit only");
        return;
    }
    BlockDriver driver(*instance, context.nextSeed());
    DriverSetup setup;
    setup.sampleSize = kSample64;
    if (!startOrFail(context, driver, setup)) return;
    const std::string problem = runBlocks(driver, 50, 512, noise);
    context.expect(problem.empty(), "64-bit: " + problem);
    context.note("32 and 64 bit");
}

// Tries every mono/stereo combination, then unusual layouts, then an impossible bus count, and
// after each attempt processes blocks with whatever layout the plug-in kept.
void busLayouts(CheckContext& context) {
    auto instance = context.newInstance();
    BlockDriver driver(*instance, context.nextSeed());
    const SpeakerArrangement simple[] = {SpeakerArr::kMono, SpeakerArr::kStereo};
    int accepted = 0;
    // Every mono/stereo combination: an accepted one is what the plug-in then reports and processes.
    for (SpeakerArrangement input : simple) {
        for (SpeakerArrangement output : simple) {
            const std::string layout = arrangementName(input) + " in, " + arrangementName(output) + " out";
            DriverSetup setup;
            setup.mainInput = input;
            setup.mainOutput = output;
            setup.maxBlockSize = 256;
            const std::string problem = driver.start(setup, false);
            if (!context.expect(problem.empty(), layout + ": " + problem)) continue;
            // For a layout the plug-in accepted, the arrangements it reports must be the ones that
            // were asked for.
            if (driver.layoutAccepted()) {
                ++accepted;
                // A plug-in with no audio input, such as an instrument, has no input arrangement
                // to report, so only its output is compared.
                const bool hasInput = instance->component()->getBusCount(kAudio, kInput) > 0;
                context.expect(
                    (!hasInput || driver.mainInputArrangement() == input) && driver.mainOutputArrangement() == output,
                    layout + ": accepted, but the plug-in reports " + arrangementName(driver.mainInputArrangement()) +
                        " in, " + arrangementName(driver.mainOutputArrangement()) + " out");
            }
            // Blocks run whether or not the layout was accepted: a refusing plug-in must still
            // process with the layout it kept.
            const std::string run = runBlocks(driver, 40, 256, noise);
            context.expect(run.empty(), layout + ": " + run);
            driver.stop();
        }
    }
    context.expect(accepted > 0, "no mono or stereo layout accepted");

    // Layouts a plug-in may refuse: it must say so, keep a layout it can process, and process it.
    const SpeakerArrangement unusual[][2] = {{SpeakerArr::k51, SpeakerArr::kStereo},
                                             {SpeakerArr::kStereo, SpeakerArr::k51},
                                             {SpeakerArr::k71Cine, SpeakerArr::k71Cine},
                                             {SpeakerArr::kStereo, SpeakerArr::kEmpty}};
    int refused = 0;
    for (const auto& pair : unusual) {
        const std::string layout = arrangementName(pair[0]) + " in, " + arrangementName(pair[1]) + " out";
        DriverSetup setup;
        setup.mainInput = pair[0];
        setup.mainOutput = pair[1];
        setup.maxBlockSize = 256;
        const std::string problem = driver.start(setup, false);
        if (!context.expect(problem.empty(), layout + ": " + problem)) continue;
        // Only the output is compared for accepted unusual layouts; a refusal is counted, not
        // failed.
        if (driver.layoutAccepted())
            context.expect(driver.mainOutputArrangement() == pair[1], layout + ": accepted but not reported");
        else ++refused;
        const std::string run = runBlocks(driver, 20, 256, noise);
        context.expect(run.empty(), layout + (driver.layoutAccepted() ? "" : " (refused)") + ": " + run);
        driver.stop();
    }

    // Bus counts the plug-in does not have.
    IAudioProcessor* processor = instance->processor();
    // Four stereo arrangements; one more output bus than the plug-in has is requested, with no
    // inputs.
    SpeakerArrangement many[4] = {SpeakerArr::kStereo, SpeakerArr::kStereo, SpeakerArr::kStereo, SpeakerArr::kStereo};
    const int32 outputs = instance->component()->getBusCount(kAudio, kOutput);
    // A refusal here also counts toward `refused`, so the total is out of the four unusual layouts
    // plus this one, 5 in all.
    if (processor->setBusArrangements(many, 0, many, outputs + 1) != kResultTrue) ++refused;
    DriverSetup setup;
    // A default setup after the odd request shows whether the plug-in recovered to a layout it can
    // process.
    const std::string problem = driver.start(setup, false);
    if (context.expect(problem.empty(), "after odd bus counts: " + problem)) {
        const std::string run = runBlocks(driver, 20, 256, noise);
        context.expect(run.empty(), "after odd bus counts: " + run);
    }
    context.note(std::to_string(accepted) + " of 4 mono/stereo layouts accepted, " + std::to_string(refused) +
                 " of 5 unusual ones refused");
}

}  // namespace

void addLifecycleChecks(std::vector<Check>& checks) {
    checks.push_back({"lifecycle.create-terminate", 1, createInitializeTerminate});
    checks.push_back({"lifecycle.activation", 1, activationCycles});
    checks.push_back({"lifecycle.sample-rates", 1, sampleRates});
    checks.push_back({"lifecycle.sample-sizes", 1, sampleSizes});
    checks.push_back({"lifecycle.bus-layouts", 1, busLayouts});
}

}  // namespace cobalt::validation
