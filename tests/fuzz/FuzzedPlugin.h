// One Cobaltine instance for a whole fuzzing run, set up as a host would (initialised, processing
// set up, active), and the invariants every fuzz input must leave intact.
#pragma once

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cstdint>
#include <vector>

namespace cobalt::fuzz {

using namespace Steinberg;
using namespace Steinberg::Vst;

/// Stops the run with a message when an invariant does not hold (libFuzzer keeps the input).
void require(bool condition, const char* what);

class FuzzedPlugin {
public:
    /// The instance of this process, created on first use.
    static FuzzedPlugin& instance();

    IComponent* component() const { return componentPtr; }
    IEditController* controller() const { return controllerPtr; }
    /// Controller parameters in controller order.
    const std::vector<ParameterInfo>& parameters() const { return infos; }

    /// Back to the fresh instance's state on both sides.
    void restoreFreshState();
    /// setState, then setComponentState, with the same bytes.
    void loadState(const std::uint8_t* data, std::size_t size);
    /// Every controller value is finite and inside 0..1; the saved chunk has its full length, every
    /// value in it is finite and inside its parameter's range, and so is every value of the
    /// extension block after it, if there is one.
    void requireUsableValues();
    /// Four blocks of noise come out finite.
    void requireFiniteOutput();

private:
    FuzzedPlugin();
    std::vector<std::uint8_t> saveState();
    /// A saved plain value is finite and inside the range of the parameter `id`.
    void requireUsable(ParamID id, double plain);

    IComponent* componentPtr = nullptr;
    IAudioProcessor* processorPtr = nullptr;
    IEditController* controllerPtr = nullptr;
    std::vector<ParameterInfo> infos;
    std::vector<std::uint8_t> freshState;
    std::vector<float> buffers;
    std::uint32_t noiseState = 1;
};

}  // namespace cobalt::fuzz
