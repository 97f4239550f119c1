// The connectors between editor, core and controller, on a real plug-in object.
#include "host/HostObjects.h"
#include "parameters/AmpParameterTable.h"
#include "shell/PluginBase.h"
#include "vst3/GUIPluginConnector.h"
#include "vst3/PluginHostConnector.h"
#include "vst3/VST3Plugin.h"
#include "vst3/VST3UpdateHandler.h"

#include "base/source/updatehandler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace Steinberg::Vst::Shell;

// Stands in for the core. It records each message's kind and text and each editor edit as an id
// and plain value, and answers true to every call, so a test can check what a connector forwarded
// and in what order.
class RecordingCore : public PluginBase {
public:
    bool processFrame(FrameRecord&) override { return true; }
    bool handleMessage(CoreMessage& message) override {
        kinds.push_back(message.kind);
        names.push_back(message.inputText);
        return true;
    }
    bool editorChangedParameter(std::uint32_t id, double plain) override {
        edits.emplace_back(id, plain);
        return true;
    }
    std::vector<std::uint32_t> kinds;
    std::vector<std::string> names;
    std::vector<std::pair<std::uint32_t, double>> edits;
};

// Registering a view needs only its address. refreshes counts the calls to refreshView.
class FakeView : public ICustomView {
public:
    void refreshView() override { ++refreshes; }
    int refreshes = 0;
};

/// A plug-in object initialised as a host would, released at the end of the test.
struct Plugin {
    // Each of the three is created with new and freed only through release in the destructor.
    VST3Plugin* object = new VST3Plugin();
    cobalt::host::HostApplication* context = new cobalt::host::HostApplication();
    cobalt::host::ComponentHandler* handler = new cobalt::host::ComponentHandler();
    Plugin() {
        object->initialize(context);
        object->setComponentHandler(handler);
    }
    // Teardown runs setup backwards: the handler is unset and the object terminated before the
    // object, handler and context are released.
    ~Plugin() {
        object->setComponentHandler(nullptr);
        object->terminate();
        object->release();
        handler->release();
        context->release();
    }
};

TEST(GUIPluginConnector, ViewsRegisteredTwiceUnderOneNameShareOneController) {
    RecordingCore core;
    GUIPluginConnector connector(&core, nullptr);
    FakeView first;
    FakeView second;
    // Both attaches succeed, and each one sends the core an attach message, though they share one
    // name.
    EXPECT_TRUE(connector.attachCustomView("Meter", &first));
    EXPECT_TRUE(connector.attachCustomView("Meter", &second));
    EXPECT_EQ(core.kinds, (std::vector<std::uint32_t>{messageAttachCustomView, messageAttachCustomView}));
    EXPECT_EQ(core.names[1], "Meter");

    EXPECT_FALSE(connector.detachCustomView(&first));  // the controller now points at the second view
    EXPECT_TRUE(connector.detachCustomView(&second));
    EXPECT_EQ(core.kinds.back(), static_cast<std::uint32_t>(messageDetachCustomView));
    // Only the second detach sends a message, so two attaches and one detach make three kinds.
    EXPECT_EQ(core.kinds.size(), 3u);
}

TEST(GUIPluginConnector, UnknownViewsAndMissingCoreAnswerFalse) {
    RecordingCore core;
    GUIPluginConnector connector(&core, nullptr);
    FakeView view;
    // Detaching a view that was never registered fails and sends nothing to the core.
    EXPECT_FALSE(connector.detachSubController(&view));
    EXPECT_TRUE(core.kinds.empty());

    // With no core, each editor call answers false, each value query answers 0, and the reserved
    // control id has every bit set.
    GUIPluginConnector withoutCore(nullptr, nullptr);
    EXPECT_FALSE(withoutCore.editorOpened());
    EXPECT_FALSE(withoutCore.editorClosing());
    EXPECT_FALSE(withoutCore.editorTimerTick());
    EXPECT_EQ(withoutCore.normalizedValueOf(0), 0.0);
    EXPECT_EQ(withoutCore.plainValueOf(0), 0.0);
    EXPECT_EQ(withoutCore.reservedControlID(), 0xFFFFFFFFu);
}

TEST(GUIPluginConnector, EditorChangesReachCoreControllerAndHost) {
    Plugin plugin;
    RecordingCore core;
    GUIPluginConnector connector(&core, plugin.object);
    // The expected normalized value comes from the plug-in's own conversion, so it matches the
    // parameter's range.
    const double normalized = plugin.object->plainParamToNormalized(0, 0.5);  // Volume
    // One editor change should reach all three: the core records the plain 0.5, the controller
    // holds the normalized value, and the host handler counts one performed edit.
    connector.editorParameterChanged(0, 0.5, normalized);

    ASSERT_EQ(core.edits.size(), 1u);
    EXPECT_EQ(core.edits[0].second, 0.5);
    EXPECT_DOUBLE_EQ(plugin.object->getParamNormalized(0), normalized);
    EXPECT_EQ(plugin.handler->performedEdits(), 1);
    EXPECT_NEAR(connector.plainValueOf(0), 0.5, 1e-6);
    EXPECT_DOUBLE_EQ(connector.normalizedValueOf(0), normalized);
    // An id with no parameter reads as 0.
    EXPECT_EQ(connector.normalizedValueOf(424242), 0.0);
}

TEST(PluginHostConnector, EchoMovesControllerAndCoreParameter) {
    Plugin plugin;
    plugin.object->setParamNormalized(39, 1.0);  // VIEW on its last page
    PluginParameter* view = plugin.object->getCore()->findParameter(39);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getPlainValue(), static_cast<double>(lastViewPage));

    // The connector takes each echo of a message to both sides: the controller's normalized value
    // and the core parameter's plain value.
    PluginHostConnector connector(plugin.object);
    HostMessage message;
    message.echoes.push_back({39, 0.0, {0, 0}});
    connector.relayToController(message);
    EXPECT_EQ(plugin.object->getParamNormalized(39), 0.0);
    EXPECT_EQ(view->getPlainValue(), 0.0);

    message.kind = 1;  // only echoes are acted on
    message.echoes[0].plainValue = 5.0;
    connector.relayToController(message);
    EXPECT_EQ(view->getPlainValue(), 0.0);
}

// Turns normalized into plain as 100 times the value, so 0.25 arrives as 25.0. It keeps every
// plain value it receives.
class FakeBinding : public IParameterBinding {
public:
    double plainFromNormalized(float normalized) const override { return 100.0 * normalized; }
    void applyPlainFromPlugin(double plain) override { received.push_back(plain); }
    std::vector<double> received;
};

TEST(VST3UpdateHandler, ControllerChangesReachTheBinding) {
    Plugin plugin;
    FakeBinding binding;
    // The handler is made on the heap and ended with release. Because it is added as a dependent
    // of parameter 1, changes to that parameter reach the binding.
    auto* handler = new VST3UpdateHandler(&binding, plugin.object, 1);
    Parameter* bass = plugin.object->getParameterObject(1);
    ASSERT_NE(bass, nullptr);
    bass->addDependent(handler);

    plugin.object->setParamNormalized(1, 0.25);
    ASSERT_EQ(binding.received.size(), 1u);
    EXPECT_DOUBLE_EQ(binding.received[0], 25.0);

    handler->update(bass, IDependent::kWillChange);  // other messages are ignored
    EXPECT_EQ(binding.received.size(), 1u);

    // Once the handler is removed as a dependent, further changes no longer reach the binding, so
    // the count stays at 1.
    bass->removeDependent(handler);
    plugin.object->setParamNormalized(1, 0.5);
    EXPECT_EQ(binding.received.size(), 1u);
    handler->release();
}

}  // namespace
