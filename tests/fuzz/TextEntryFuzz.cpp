// Fuzz target: typed-in text for a parameter's value, as a host's text field passes it on.
// Input: two bytes choosing the parameter, one byte choosing 8- or 16-bit characters, then the text
// (up to 127 characters). Whatever is accepted must be a usable value whose own text reads back the same.
#include "tests/fuzz/FuzzedPlugin.h"

#include "host/PluginModule.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace cobalt::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    auto& plugin = FuzzedPlugin::instance();
    const auto& parameters = plugin.parameters();
    const ParamID id = parameters[(data[0] | (data[1] << 8)) % parameters.size()].id;
    const bool wide = (data[2] & 1) != 0;
    data += 3;
    size -= 3;

    String128 typed{};
    std::size_t length = 0;
    for (std::size_t at = 0; length < 127 && at + (wide ? 1 : 0) < size; at += wide ? 2 : 1)
        typed[length++] = wide ? static_cast<TChar>(data[at] | (data[at + 1] << 8)) : static_cast<TChar>(data[at]);
    typed[length] = 0;

    IEditController* controller = plugin.controller();
    ParamValue value = 0.0;
    if (controller->getParamValueByString(id, typed, value) != kResultOk) return 0;
    require(value >= 0.0 && value <= 1.0, "accepted text gives a value outside 0..1");

    // What the value shows, typed in again, shows the same.
    String128 shown{};
    require(controller->getParamStringByValue(id, value, shown) == kResultOk, "no text for an accepted value");
    ParamValue again = -1.0;
    require(controller->getParamValueByString(id, shown, again) == kResultOk, "the plug-in's own text is refused");
    String128 shownAgain{};
    controller->getParamStringByValue(id, again, shownAgain);
    require(cobalt::host::toUtf8(shown) == cobalt::host::toUtf8(shownAgain), "a value's text does not read back");
    return 0;
}
