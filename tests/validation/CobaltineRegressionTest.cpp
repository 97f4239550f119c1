// Faults the battery found in Cobaltine, pinned through the plug-in's VST3 interfaces.
#include "host/PluginModule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace cobalt::host;

struct Loaded {
    Loaded() : module(COBALT_BUNDLE), instance(module, module.firstAudioClass()) {}
    PluginModule module;
    PluginInstance instance;
};

// The SDK's parameter container looked an index up with a throwing lookup, so a host asking for one
// index too many got a C++ exception through the ABI instead of an error code.
TEST(CobaltineRegression, ParameterInformationOutsideTheListIsRefusedNotThrown) {
    Loaded plugin;
    IEditController* controller = plugin.instance.controller();
    const int32 count = controller->getParameterCount();
    for (int32 index : {-1, count, count + 1, 1 << 30}) {
        SCOPED_TRACE(index);
        ParameterInfo info{};
        EXPECT_EQ(controller->getParameterInfo(index, info), kResultFalse);
    }
    ParameterInfo last{};
    EXPECT_EQ(controller->getParameterInfo(count - 1, last), kResultOk);
}

}  // namespace
