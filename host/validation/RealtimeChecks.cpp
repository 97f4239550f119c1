// Real-time safety: no heap allocation or release inside process() at any block size.
#include "host/validation/CheckSupport.h"
#include "host/validation/Checks.h"

#include "pluginterfaces/vst/ivstevents.h"

#include <algorithm>

namespace cobalt::validation {
namespace {

void noAllocationInProcess(CheckContext& context) {
    const int32 sizes[] = {1, 2, 63, 64, 511, 512, 4096, 8192};
    const InputSignal noise{Signal::noise, 0.5, 0.0};
    auto instance = context.newInstance();
    const std::vector<ParameterInfo> parameters = writableParameters(*instance);
    BlockDriver driver(*instance, context.nextSeed());
    std::uint64_t calls = 0;
    int impulseChanges = 0;
    for (int32 size : sizes) {
        DriverSetup setup;
        setup.maxBlockSize = size;
        if (!startOrFail(context, driver, setup)) return;
        driver.countAllocations(true);
        const int blocks = std::max(16, context.scaled(24000) / size);
        for (int block = 0; block < blocks; ++block) {
            // Parameter changes in every block (all of them now and then), notes, empty blocks and flushes.
            queueRandomAutomation(context, driver, parameters, size, block % 16 == 0 ? 1.0 : 0.3, nullptr);
            if (block % 5 == 0) {
                Event note{};
                note.type = block % 10 == 0 ? Event::kNoteOnEvent : Event::kNoteOffEvent;
                note.sampleOffset = context.uniformInt(0, size - 1);
                note.noteOn.pitch = 60;
                note.noteOn.velocity = 0.8f;
                driver.events().addEvent(note);
            }
            if (block % 64 == 3) driver.process(0, noise);
            if (block % 64 == 5) driver.flush();
            // Impulses loaded again between blocks, as an editor does while audio runs: the
            // hand-over and crossfade happen in the counted blocks that follow. Four changes per
            // block size, each within a crossfade of the one before at the small sizes; more would
            // only repeat the same path (each load prepares both impulses anew).
            if (block % 97 == 40 && block < 97 * 4 && context.reloadImpulses(*instance)) ++impulseChanges;
            driver.process(size, noise);
            calls += 1;
        }
        driver.countAllocations(false);
        const AllocationTally& tally = driver.allocations();
        if (!context.expect(tally.allocations == 0 && tally.releases == 0,
                            "blocks of " + std::to_string(size) + ": " + std::to_string(tally.allocations) +
                                " allocations (the first of " + std::to_string(tally.firstSize) + " bytes) and " +
                                std::to_string(tally.releases) + " releases inside process"))
            return;
        driver.stop();
    }
    context.note(std::to_string(calls) + " blocks counted" +
                 (impulseChanges ? ", " + std::to_string(impulseChanges) + " impulse changes in flight" : "") +
                 (countsMalloc() ? "" : "; operator new/delete only (sanitizer build)"));
}

}  // namespace

void addRealtimeChecks(std::vector<Check>& checks) {
    checks.push_back({"realtime.no-allocation", 1, noAllocationInProcess});
}

}  // namespace cobalt::validation
