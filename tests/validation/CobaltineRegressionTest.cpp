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

// Typed-in text that is not a finite number must not become a parameter value: the SDK's linear and
// list parameters read "nan" as a number and answered a NaN normalised value.
TEST(CobaltineRegression, TextThatIsNoFiniteNumberIsRefusedForEveryParameter) {
    Loaded plugin;
    IEditController* controller = plugin.instance.controller();
    for (const ParameterInfo& info : plugin.instance.parameterInfos()) {
        for (const char16_t* text : {u"nan", u"NaN", u"-nan", u"nan(0x1)"}) {
            SCOPED_TRACE(toUtf8(info.title) + " <- " +
                         std::string(text, text + std::char_traits<char16_t>::length(text)));
            String128 typed{};
            std::char_traits<char16_t>::copy(typed, text, std::char_traits<char16_t>::length(text));
            ParamValue value = 0.25;
            const tresult result = controller->getParamValueByString(info.id, typed, value);
            if (result == kResultOk) {
                EXPECT_TRUE(value >= 0.0 && value <= 1.0) << value;
            }
        }
    }
    // Numbers still go through, clamped to the control's travel.
    const ParamID bass = plugin.instance.parameterByTitle("Bass");
    String128 typed{};
    std::char_traits<char16_t>::copy(typed, u"1e300", 5);
    ParamValue value = -1.0;
    EXPECT_EQ(controller->getParamValueByString(bass, typed, value), kResultOk);
    EXPECT_EQ(value, 1.0);
}

// The SDK reads numbers by converting the text to UTF-8 with a converter that throws on an unpaired
// surrogate, so such text took the host down with an uncaught exception (found by fuzzing).
TEST(CobaltineRegression, TextWithUnpairedSurrogatesIsReadWithoutAnException) {
    Loaded plugin;
    IEditController* controller = plugin.instance.controller();
    const std::u16string texts[] = {u"\xD9D9", u"12\xDC00", u"\xD800\xD800 3", u"0.5\xDBFF"};
    for (const ParameterInfo& info : plugin.instance.parameterInfos()) {
        for (const std::u16string& text : texts) {
            SCOPED_TRACE(toUtf8(info.title));
            String128 typed{};
            std::char_traits<char16_t>::copy(typed, text.data(), text.size());
            ParamValue value = 0.25;
            if (controller->getParamValueByString(info.id, typed, value) == kResultOk) {
                EXPECT_TRUE(value >= 0.0 && value <= 1.0) << value;
            }
        }
    }
    // The digits in front of a broken character still count, as they do in front of any other text.
    String128 typed{};
    std::char_traits<char16_t>::copy(typed, u"0.5\xDBFF", 4);
    ParamValue value = -1.0;
    EXPECT_EQ(controller->getParamValueByString(plugin.instance.parameterByTitle("Volume"), typed, value), kResultOk);
    EXPECT_GT(value, 0.0);
}

}  // namespace
