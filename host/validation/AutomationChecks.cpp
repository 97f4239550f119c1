// Automation: random changes of every parameter, several points per block, for thousands of blocks.
#include "host/validation/CheckSupport.h"
#include "host/validation/Checks.h"

#include "pluginterfaces/vst/ivstevents.h"

namespace cobalt::validation {
namespace {

// Drives one fresh instance through many blocks of random length, each with queued parameter
// automation, noise input and sometimes a note. The check stops at the first block for which
// runBlocks reports a problem, and afterwards every controller value is checked.
void randomAutomation(CheckContext& context) {
    auto instance = context.newInstance();
    BlockDriver driver(*instance, context.nextSeed());
    DriverSetup setup;
    setup.maxBlockSize = 1024;
    if (!startOrFail(context, driver, setup)) return;
    const std::vector<ParameterInfo> parameters = writableParameters(*instance);
    // At strictness 10 this gives 4000 blocks and never fewer than 200. For example, strictness 3
    // gives 4000 * 3 / 10 = 1200.
    const int blocks = context.scaled(4000, 200);
    const InputSignal noise{Signal::noise, 0.5, 0.0};
    double peak = 0.0;
    for (int block = 0; block < blocks; ++block) {
        const int32 frames = context.uniformInt(1, 1024);
        // Now and then every parameter at once, otherwise a random third of them.
        const double probability = block % 50 == 0 ? 1.0 : 0.3;
        queueRandomAutomation(context, driver, parameters, frames, probability, instance->controller());
        // Every seventh block carries one note at a random frame inside it. Blocks 0, 14, 28 and
        // so on get a note on, and blocks 7, 21, 35 and so on get a note off.
        if (block % 7 == 0) {
            Event note{};
            note.type = block % 14 == 0 ? Event::kNoteOnEvent : Event::kNoteOffEvent;
            note.sampleOffset = context.uniformInt(0, frames - 1);
            note.noteOn.pitch = static_cast<int16>(context.uniformInt(0, 127));
            note.noteOn.velocity = static_cast<float>(context.uniform());
            driver.events().addEvent(note);
        }
        // The same peak variable is handed to every block and reported in the closing note.
        const std::string problem = runBlocks(driver, 1, frames, noise, &peak);
        if (!context.expect(problem.empty(), "block " + std::to_string(block) + ": " + problem)) return;
    }
    // An empty text means every controller value is usable. The call is made once for the test and
    // once more for the message.
    context.expect(unusableControllerValue(instance->controller(), instance->parameterInfos()).empty(),
                   unusableControllerValue(instance->controller(), instance->parameterInfos()));
    context.note(std::to_string(blocks) + " blocks, " + std::to_string(parameters.size()) + " parameters, peak " +
                 number(peak));
}

}  // namespace

void addAutomationChecks(std::vector<Check>& checks) {
    checks.push_back({"automation.random-changes", 1, randomAutomation});
}

}  // namespace cobalt::validation
