// The user-interface thread and the audio thread at work on one instance at once, as in a host:
// parameter moves, state saves and loads and preset selection on one side, processing with its own
// automation on the other. Built with ThreadSanitizer, any unsynchronised access is reported; in every
// build the audio must stay finite throughout.
#include "host/PluginModule.h"
#include "host/ProcessingSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace cobalt::host;

constexpr int32 blockFrames = 64;

TEST(ConcurrentControl, UserInterfaceCallsWhileTheAudioThreadProcesses) {
    PluginModule module(COBALT_BUNDLE);
    PluginInstance plugin(module, module.firstAudioClass());
    IEditController* controller = plugin.controller();
    const std::vector<ParameterInfo> parameters = plugin.parameterInfos();
    ParamID presets = 0;
    const bool hasPresets = plugin.findParameterWithFlag(ParameterInfo::kIsProgramChange, presets);
    std::vector<std::vector<std::uint8_t>> states{plugin.saveState()};

    SessionConfig config;
    config.maxBlockSize = blockFrames;
    config.processMode = kRealtime;
    ProcessingSession session(plugin, config);

    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};
    std::atomic<long> nonFinite{0};
    std::thread audio([&] {
        std::minstd_rand random(7);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<float> left(blockFrames), right(blockFrames), outLeft(blockFrames), outRight(blockFrames);
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {outLeft.data(), outRight.data()};
        while (!done.load()) {
            for (int32 i = 0; i < blockFrames; ++i) {
                left[static_cast<size_t>(i)] = static_cast<float>(unit(random) - 0.5);
                right[static_cast<size_t>(i)] = static_cast<float>(unit(random) - 0.5);
            }
            // The host's own automation of a few parameters per block.
            for (int n = 0; n < 4; ++n) {
                const ParameterInfo& info = parameters[random() % parameters.size()];
                if ((info.flags & ParameterInfo::kIsReadOnly) == 0)
                    session.nextChanges().add(info.id, static_cast<int32>(random() % blockFrames), unit(random));
            }
            session.process(in, out, blockFrames);
            for (int32 i = 0; i < blockFrames; ++i)
                if (!std::isfinite(outLeft[static_cast<size_t>(i)]) || !std::isfinite(outRight[static_cast<size_t>(i)]))
                    ++nonFinite;
            ++blocks;
        }
    });

    std::minstd_rand random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Both sides keep going until each has done its share, so they overlap the whole time.
    for (int step = 0; step < 20000 || blocks.load() < 4000; ++step) {
        const ParameterInfo& info = parameters[random() % parameters.size()];
        if ((info.flags & (ParameterInfo::kIsReadOnly | ParameterInfo::kIsProgramChange)) == 0)
            controller->setParamNormalized(info.id, unit(random));
        controller->getParamNormalized(info.id);
        if (step % 100 == 0) states.push_back(plugin.saveState());
        if (step % 100 == 50) plugin.restoreState(states[random() % states.size()]);
        if (hasPresets && step % 500 == 250) controller->setParamNormalized(presets, 0.0);
        if (step % 50 == 0) std::this_thread::yield();
    }
    done = true;
    audio.join();

    EXPECT_GE(blocks.load(), 4000);
    EXPECT_EQ(nonFinite.load(), 0);
}

}  // namespace
