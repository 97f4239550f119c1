// The LV2 user interface as a host runs it: found through the bundle's description, opened in a
// window of the host's (ui:parent) with the host's idle calls, sized through ui:resize, and a knob
// turned in it (real pointer input) reaches the plug-in's sound through the port it writes.
#include "tests/editor/PointerScript.h"
#include "tests/lv2/LV2TestHost.h"
#include "tests/lv2/LV2TestSettings.h"

#include <gtest/gtest.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace {

/// What the interface asked of the host.
struct HostSide {
    std::vector<std::pair<std::uint32_t, float>> writes;  ///< control port values, in order
    int width = 0;
    int height = 0;
};

void writePort(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (format == 0 && size == sizeof(float))
        static_cast<HostSide*>(controller)->writes.emplace_back(port, *static_cast<const float*>(buffer));
}

int resizeWindow(LV2UI_Feature_Handle handle, int width, int height) {
    auto* host = static_cast<HostSide*>(handle);
    host->width = width;
    host->height = height;
    return 0;
}

TEST(LV2EditorUI, OpensInTheHostsWindowAndAKnobReachesTheSound) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display: run the tests under xvfb-run";
    lv2test::World world;
    ASSERT_NE(world.plugin(), nullptr);

    // The interface the description names, and its module.
    LilvUIs* uis = lilv_plugin_get_uis(world.plugin());
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
    LilvNode* x11 = lilv_new_uri(world.world(), LV2_UI__X11UI);
    EXPECT_TRUE(lilv_ui_is_a(ui, x11));
    lilv_node_free(x11);
    char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
    const std::string uiURI = lilv_node_as_uri(lilv_ui_get_uri(ui));
    lilv_uis_free(uis);
    void* module = dlopen(binary, RTLD_NOW | RTLD_LOCAL);
    lilv_free(binary);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module, "lv2ui_descriptor"));
    ASSERT_NE(entry, nullptr);
    const LV2UI_Descriptor* descriptor = entry(0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(uiURI, descriptor->URI);
    const auto* idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
    ASSERT_NE(idle, nullptr);

    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1200, 900, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);

    HostSide host;
    LV2UI_Resize resize{&host, resizeWindow};
    const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
    const LV2_Feature resizeFeature{LV2_UI__resize, &resize};
    const LV2_Feature mapFeature{LV2_URID__map, world.mapFeature()};
    const LV2_Feature* features[] = {&parentFeature, &resizeFeature, &mapFeature, nullptr};
    LV2UI_Widget widget = nullptr;
    LV2UI_Handle handle =
        descriptor->instantiate(descriptor, COBALT_LV2_URI, COBALT_LV2_BUNDLE, writePort, &host, &widget, features);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(widget, nullptr);
    EXPECT_GT(host.width, 400);
    EXPECT_GT(host.height, 300);
    XResizeWindow(display, parent, static_cast<unsigned>(host.width), static_cast<unsigned>(host.height));
    XSync(display, False);

    // The host tells it the port values; the editor shows them (and writes nothing back for them).
    const lv2test::Setting gain = lv2test::settingFor("Gain", "0.05");
    const int gainPort = world.portIndex(gain.symbol);
    ASSERT_GE(gainPort, 0);
    const auto serve = [&](int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            EXPECT_EQ(idle->idle(handle), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    descriptor->port_event(handle, static_cast<uint32_t>(gainPort), sizeof(float), 0, &gain.lv2Value);
    serve(300);
    EXPECT_TRUE(host.writes.empty());

    // The wheel over the main page's Gain knob (260, 285, 64 x 64 at the normal size) turns it up.
    EditorTest::Pointer pointer;
    ASSERT_TRUE(pointer.start({"mousemove", "--window", std::to_string(reinterpret_cast<std::uintptr_t>(widget)), "292",
                               "317", "click", "--repeat", "8", "--delay", "30", "4"}));
    while (!pointer.finished()) serve(20);
    serve(300);
    float turned = -1.0f;
    for (const auto& [port, value] : host.writes)
        if (port == static_cast<std::uint32_t>(gainPort)) turned = value;
    EXPECT_GT(turned, gain.lv2Value) << host.writes.size() << " port writes";

    descriptor->cleanup(handle);
    XDestroyWindow(display, parent);
    XCloseDisplay(display);
    dlclose(module);

    // The value it wrote reaches the sound: the plug-in plays louder with it than without.
    ASSERT_GT(turned, 0.0f);
    std::vector<float> left(48000), right(48000);
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = 0.1f * std::sin(2.0f * 3.14159265f * 110.0f * static_cast<float>(i) / 48000.0f);
    double energy[2] = {0.0, 0.0};
    for (int turnedUp = 0; turnedUp < 2; ++turnedUp) {
        lv2test::Instance instance(world, 48000.0);
        instance.set(gain.symbol, turnedUp ? turned : gain.lv2Value);
        instance.activate();
        std::vector<float> outLeft, outRight;
        instance.render(left, right, 256, outLeft, outRight);
        for (const float sample : outLeft) energy[turnedUp] += static_cast<double>(sample) * sample;
    }
    EXPECT_GT(energy[1], energy[0]);
}

}  // namespace
