/*
 * Helpers the checks build on: naming parameters in messages, listing the writable ones, queuing
 * random automation for a BlockDriver, checking controller values, running a series of blocks
 * until the first failure, and scaling round counts by chunk size. Each works through
 * CheckContext's random generator or BlockDriver's queues, so the calls' order fixes the random
 * sequence.
 */
#include "host/validation/CheckSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace cobalt::validation {

std::string describe(const ParameterInfo& info) {
    return std::to_string(info.id) + " '" + host::toUtf8(info.title) + "'";
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

bool isWritable(const ParameterInfo& info) { return (info.flags & ParameterInfo::kIsReadOnly) == 0; }

std::vector<ParameterInfo> writableParameters(const host::PluginInstance& instance) {
    std::vector<ParameterInfo> writable;
    for (const ParameterInfo& info : instance.parameterInfos())
        if (isWritable(info)) writable.push_back(info);
    return writable;
}

void queueRandomAutomation(CheckContext& context, BlockDriver& driver, const std::vector<ParameterInfo>& parameters,
                           int32 frames, double probability, IEditController* controller) {
    // Clamped so a zero-frame block still places its points at offset 0.
    const int32 lastOffset = std::max(frames - 1, 0);
    for (const ParameterInfo& info : parameters) {
        // uniform() lies in [0, 1), so probability 1 picks every parameter and 0 none.
        if (context.uniform() >= probability) continue;
        const int32 points = context.uniformInt(1, 4);
        double last = 0.0;
        int32 lastAt = -1;
        for (int32 p = 0; p < points; ++p) {
            const int32 offset = context.uniformInt(0, lastOffset);
            const double value = context.uniform();
            driver.changes().add(info.id, offset, value);
            // Tracks the point at the latest offset, the later one winning a tie. Example: points
            // at 300 then 100 leave the value at 300 for the controller.
            if (offset >= lastAt) {
                lastAt = offset;
                last = value;
            }
        }
        if (controller) controller->setParamNormalized(info.id, last);
    }
}

std::string unusableControllerValue(IEditController* controller, const std::vector<ParameterInfo>& parameters) {
    if (!controller) return {};
    for (const ParameterInfo& info : parameters) {
        const double value = controller->getParamNormalized(info.id);
        // NaN fails isfinite, so it is reported like a value outside 0..1.
        if (!std::isfinite(value) || value < 0.0 || value > 1.0)
            return "parameter " + describe(info) + " reads " + number(value);
    }
    return {};
}

std::string runBlocks(BlockDriver& driver, int blocks, int32 frames, const InputSignal& signal, double* peak) {
    for (int block = 0; block < blocks; ++block) {
        const tresult result = driver.process(frames, signal);
        // Stops at the first failing block, so `peak` covers only the blocks before it.
        if (result != kResultOk)
            return "process answered " + std::to_string(result) + " at block " + std::to_string(block);
        if (!driver.lastOutputFinite())
            return "non-finite or unwritten output at block " + std::to_string(block) + " (" + std::to_string(frames) +
                   " frames)";
        if (peak) *peak = std::max(*peak, driver.lastOutputPeak());
    }
    return {};
}

bool startOrFail(CheckContext& context, BlockDriver& driver, const DriverSetup& setup) {
    const std::string problem = driver.start(setup);
    return context.expect(problem.empty(), problem);
}

int roundsForChunk(int rounds, size_t bytes, int least) {
    constexpr size_t full = 16384;
    if (bytes <= full) return rounds;
    // Truncates toward zero. Example: 20 rounds for a 65536-byte chunk give 20 × 16384 / 65536 =
    // 5, raised to `least` when it is larger.
    return std::max(least, static_cast<int>(static_cast<double>(rounds) * full / static_cast<double>(bytes)));
}

}  // namespace cobalt::validation
