/*
 * Turns a parameter title and a value text into the LV2 port symbol and float a test should set,
 * by building a fresh plug-in core and searching its control ports by parameter name. A list
 * parameter takes the index of the matching entry. Any other parameter sends the number through a
 * VST3 host parameter's normalise-then-plain round trip.
 */
#include "tests/lv2/LV2TestSettings.h"

#include "lv2/LV2Ports.h"
#include "parameters/HostParameters.h"
#include "parameters/PluginParameter.h"
#include "shell/CoreFactory.h"
#include "shell/PluginBase.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace lv2test {

Setting settingFor(const std::string& title, const std::string& value) {
    const std::unique_ptr<PluginBase> core = createPluginCore();
    for (const lv2ports::ControlPort& port : lv2ports::controlPorts(*core)) {
        const PluginParameter& parameter = *port.parameter;
        if (parameter.getName() != title) continue;
        Setting setting;
        setting.symbol = port.symbol;
        if (parameter.getKind() == kindStringList) {
            const int index = parameter.findListEntry(value);
            EXPECT_GE(index, 0) << title << " has no entry " << value;
            setting.lv2Value = static_cast<float>(index);
            return setting;
        }
        Steinberg::Vst::Parameter* host = Steinberg::Vst::createHostParameter(parameter);
        // Text that is not a number parses as 0.
        const double plain = std::strtod(value.c_str(), nullptr);
        setting.lv2Value = static_cast<float>(host->toPlain(host->toNormalized(plain)));
        // The host parameter is released on this path; the list path never creates one.
        host->release();
        return setting;
    }
    ADD_FAILURE() << "no parameter titled " << title;
    return {};
}

}  // namespace lv2test
