// Small helpers shared by the checks: parameter lists, messages, random automation and runs of blocks.
#pragma once

#include "host/validation/Battery.h"
#include "host/validation/BlockDriver.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <string>
#include <vector>

namespace cobalt::validation {

/// "12 'Bass'": how messages name a parameter.
std::string describe(const ParameterInfo& info);
/// A number for messages (%g).
std::string number(double value);
/// Whether a host may set the parameter (it is not read-only).
bool isWritable(const ParameterInfo& info);
/// The parameters a host may set.
std::vector<ParameterInfo> writableParameters(const host::PluginInstance& instance);

/// Queues random changes for the next block: each parameter with probability `probability`, one to
/// four points at sorted random offsets inside `frames`. When `controller` is given, the last value of
/// each queue is also set on it, as a host keeps its controller in step with its automation.
void queueRandomAutomation(CheckContext& context, BlockDriver& driver, const std::vector<ParameterInfo>& parameters,
                           int32 frames, double probability, IEditController* controller);

/// "" when every controller value is finite and inside 0..1, else which parameter is not.
std::string unusableControllerValue(IEditController* controller, const std::vector<ParameterInfo>& parameters);

/// Processes `blocks` blocks of `frames`; "" when every call answered kResultOk and every output sample
/// was written and finite, else what went wrong first. `peak` (optional) receives the largest magnitude.
std::string runBlocks(BlockDriver& driver, int blocks, int32 frames, const InputSignal& signal, double* peak = nullptr);

/// Starts `driver` or records a failure; true when it runs.
bool startOrFail(CheckContext& context, BlockDriver& driver, const DriverSetup& setup);

/// How many of a check's `rounds` load a chunk of `bytes`: all of them up to 16 KB, proportionally
/// fewer for a larger chunk, so that the bytes loaded stay those of a 16 KB chunk; never below
/// `least`. A large chunk is mostly bulk data (a cabinet impulse, say) that every load prepares anew,
/// and more cuts or damages inside it repeat the same cases.
int roundsForChunk(int rounds, size_t bytes, int least);

}  // namespace cobalt::validation
