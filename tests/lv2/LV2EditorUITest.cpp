// The LV2 user interface as a host runs it: found through the bundle's description, opened in a
// window of the host's (ui:parent) with the host's idle calls, sized through ui:resize, and a knob
// turned in it (real pointer input) reaches the plug-in's sound through the port it writes.
#include "tests/editor/PointerScript.h"
#include "tests/lv2/LV2TestHost.h"
#include "tests/lv2/LV2TestSettings.h"

#include "lv2/LV2Ports.h"
#include "parameters/ControlIds.h"
#include "parameters/PluginParameter.h"
#include "parameters/Presets.h"
#include "shell/CoreFactory.h"
#include "shell/PluginBase.h"

#include <gtest/gtest.h>
#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace {

/// What the interface asked of the host.
struct HostSide {
    std::vector<std::pair<std::uint32_t, float>> writes;  ///< control port values, in order
    std::vector<std::vector<std::uint8_t>> atoms;         ///< atoms sent to the events port, in order
    int width = 0;
    int height = 0;
};

void writePort(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    auto* host = static_cast<HostSide*>(controller);
    if (format == 0 && size == sizeof(float)) host->writes.emplace_back(port, *static_cast<const float*>(buffer));
    else if (format != 0 && port == lv2ports::events)
        host->atoms.emplace_back(static_cast<const std::uint8_t*>(buffer),
                                 static_cast<const std::uint8_t*>(buffer) + size);
}

int resizeWindow(LV2UI_Feature_Handle handle, int width, int height) {
    auto* host = static_cast<HostSide*>(handle);
    host->width = width;
    host->height = height;
    return 0;
}

/// The interface the description names, opened as a host opens it in a window of its own.
class OpenedUI {
public:
    explicit OpenedUI(lv2test::World& world) {
        // The interface the description names, and its module.
        LilvUIs* uis = lilv_plugin_get_uis(world.plugin());
        EXPECT_EQ(lilv_uis_size(uis), 1u);
        const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
        LilvNode* x11 = lilv_new_uri(world.world(), LV2_UI__X11UI);
        EXPECT_TRUE(lilv_ui_is_a(ui, x11));
        lilv_node_free(x11);
        char* binary = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
        const std::string uiURI = lilv_node_as_uri(lilv_ui_get_uri(ui));
        lilv_uis_free(uis);
        module = dlopen(binary, RTLD_NOW | RTLD_LOCAL);
        lilv_free(binary);
        if (!module) {
            ADD_FAILURE() << dlerror();
            return;
        }
        const auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(module, "lv2ui_descriptor"));
        descriptor = entry ? entry(0) : nullptr;
        if (!descriptor) {
            ADD_FAILURE() << "no descriptor";
            return;
        }
        EXPECT_EQ(uiURI, descriptor->URI);
        idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        display = XOpenDisplay(nullptr);
        if (!idle || !display) return;
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1200, 900, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);

        resize = {&host, resizeWindow};
        parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(parent)};
        resizeFeature = {LV2_UI__resize, &resize};
        mapFeature = {LV2_URID__map, world.mapFeature()};
        const LV2_Feature* features[] = {&parentFeature, &resizeFeature, &mapFeature, nullptr};
        handle =
            descriptor->instantiate(descriptor, COBALT_LV2_URI, COBALT_LV2_BUNDLE, writePort, &host, &widget, features);
        if (!handle) return;
        XResizeWindow(display, parent, static_cast<unsigned>(host.width), static_cast<unsigned>(host.height));
        XSync(display, False);
    }
    ~OpenedUI() {
        if (handle) descriptor->cleanup(handle);
        if (display) {
            if (parent) XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
        if (module) dlclose(module);
    }
    OpenedUI(const OpenedUI&) = delete;
    OpenedUI& operator=(const OpenedUI&) = delete;

    bool valid() const { return handle != nullptr; }
    /// The host's idle calls for a while.
    void serve(int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            EXPECT_EQ(idle->idle(handle), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    /// Hands the interface an atom the plug-in wrote on its notify port, as a host does.
    void notifyEvent(int port, const LV2_Atom* atom, LV2_URID eventTransfer) {
        descriptor->port_event(handle, static_cast<uint32_t>(port), lv2_atom_total_size(atom), eventTransfer, atom);
    }
    /// Tells the interface a control port's value, as a host does.
    void portValue(int port, float value) {
        descriptor->port_event(handle, static_cast<uint32_t>(port), sizeof(float), 0, &value);
    }
    /// Runs a pointer script of xdotool (starting with a mousemove) on the interface's window, serving the interface
    /// meanwhile.
    void point(std::vector<std::string> script) {
        EditorTest::Pointer pointer;
        // The first command (mousemove) moves relative to the window.
        script.insert(script.begin() + 1, {"--window", std::to_string(reinterpret_cast<std::uintptr_t>(widget))});
        ASSERT_TRUE(pointer.start(script));
        while (!pointer.finished()) serve(20);
        serve(300);
    }
    /// The pixels of a rectangle of the interface's window.
    std::vector<unsigned long> pixels(int x, int y, int width, int height) {
        XSync(display, False);
        XImage* image = XGetImage(display, reinterpret_cast<Window>(widget), x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        std::vector<unsigned long> values;
        if (!image) return values;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) values.push_back(XGetPixel(image, column, row));
        XDestroyImage(image);
        return values;
    }

    HostSide host;
    LV2UI_Widget widget = nullptr;

private:
    void* module = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
    Display* display = nullptr;
    Window parent = 0;
    LV2UI_Resize resize{};
    LV2_Feature parentFeature{}, resizeFeature{}, mapFeature{};
    LV2UI_Handle handle = nullptr;
};

/// Renders a second of a low note through an instance with these port values (by index) set first.
std::vector<float> renderWith(lv2test::World& world, const std::vector<std::pair<std::uint32_t, float>>& ports) {
    std::vector<float> left(24000), right(24000);
    for (std::size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = 0.1f * std::sin(2.0f * 3.14159265f * 110.0f * static_cast<float>(i) / 48000.0f);
    lv2test::Instance instance(world, 48000.0);
    for (const auto& [port, value] : ports) instance.setIndex(port, value);
    instance.activate();
    std::vector<float> outLeft, outRight;
    instance.render(left, right, 256, outLeft, outRight);
    return outLeft;
}

TEST(LV2EditorUI, OpensInTheHostsWindowAndAKnobReachesTheSound) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display: run the tests under xvfb-run";
    lv2test::World world;
    ASSERT_NE(world.plugin(), nullptr);
    OpenedUI ui(world);
    ASSERT_TRUE(ui.valid());
    EXPECT_NE(ui.widget, nullptr);
    EXPECT_GT(ui.host.width, 400);
    EXPECT_GT(ui.host.height, 300);

    // The host tells it the port values; the editor shows them (and writes nothing back for them).
    const lv2test::Setting gain = lv2test::settingFor("Gain", "0.05");
    const int gainPort = world.portIndex(gain.symbol);
    ASSERT_GE(gainPort, 0);
    ui.portValue(gainPort, gain.lv2Value);
    ui.serve(300);
    EXPECT_TRUE(ui.host.writes.empty());

    // The wheel over the main page's Gain knob (260, 285, 64 x 64 at the normal size) turns it up.
    ui.point({"mousemove", "292", "317", "click", "--repeat", "8", "--delay", "30", "4"});
    float turned = -1.0f;
    for (const auto& [port, value] : ui.host.writes)
        if (port == static_cast<std::uint32_t>(gainPort)) turned = value;
    EXPECT_GT(turned, gain.lv2Value) << ui.host.writes.size() << " port writes";

    // The value it wrote reaches the sound: the plug-in plays louder with it than without.
    ASSERT_GT(turned, 0.0f);
    double energy[2] = {0.0, 0.0};
    for (int turnedUp = 0; turnedUp < 2; ++turnedUp)
        for (const float sample :
             renderWith(world, {{static_cast<std::uint32_t>(gainPort), turnedUp ? turned : gain.lv2Value}}))
            energy[turnedUp] += static_cast<double>(sample) * sample;
    EXPECT_GT(energy[1], energy[0]);
}

TEST(LV2EditorUI, APresetChosenInThePresetBarReachesTheSound) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display: run the tests under xvfb-run";
    lv2test::World world;
    ASSERT_NE(world.plugin(), nullptr);
    OpenedUI ui(world);
    ASSERT_TRUE(ui.valid());
    ui.serve(300);
    // The preset bar's ">" (the bar at 30, 26; the button 24 .. 46 across, 22 high).
    ui.point({"mousemove", "65", "37", "click", "1"});
    ASSERT_FALSE(ui.host.writes.empty()) << "the preset wrote no port";

    // The host writes them to the ports: the plug-in sounds as that factory preset's values on the ports do.
    const std::vector<float> chosen = renderWith(world, ui.host.writes);
    EXPECT_NE(chosen, renderWith(world, {}));
    const std::unique_ptr<PluginBase> core = createPluginCore();
    std::map<std::uint32_t, std::uint32_t> portOfId;
    for (const lv2ports::ControlPort& port : lv2ports::controlPorts(*core))
        if (!port.output) portOfId[port.parameter->getControlID()] = port.index;
    int matching = -1;
    for (std::uint32_t i = 0; i < core->getPresetCount() && matching < 0; ++i) {
        std::vector<std::pair<std::uint32_t, float>> values;
        for (const PresetValue& value : core->getPreset(i)->presetParameters)
            if (portOfId.count(value.controlID))
                values.emplace_back(portOfId[value.controlID], static_cast<float>(value.value));
        if (renderWith(world, values) == chosen) matching = static_cast<int>(i);
    }
    EXPECT_GE(matching, 0) << "no factory preset sounds as the ports the bar wrote";
}

TEST(LV2EditorUI, TheComparisonSlotsKeepAndLoadWholeSettingsThroughThePorts) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display: run the tests under xvfb-run";
    lv2test::World world;
    ASSERT_NE(world.plugin(), nullptr);
    OpenedUI ui(world);
    ASSERT_TRUE(ui.valid());
    const lv2test::Setting gain = lv2test::settingFor("Gain", "0.05");
    const int gainPort = world.portIndex(gain.symbol);
    ASSERT_GE(gainPort, 0);
    ui.portValue(gainPort, gain.lv2Value);
    ui.serve(300);
    // Slot B (the bar's "B" at 482 .. 504) takes a copy of the sound, the Gain knob turns up in it,
    // and slot A ("A" at 458 .. 480) loads the settings kept in it: the gain goes back to its port.
    ui.point({"mousemove", "523", "37", "click", "1"});
    ui.point({"mousemove", "292", "317", "click", "--repeat", "8", "--delay", "30", "4"});
    const auto lastGain = [&] {
        float last = -1.0f;
        for (const auto& [port, value] : ui.host.writes)
            if (port == static_cast<std::uint32_t>(gainPort)) last = value;
        return last;
    };
    ASSERT_GT(lastGain(), gain.lv2Value);
    ui.point({"mousemove", "499", "37", "click", "1"});
    EXPECT_FLOAT_EQ(lastGain(), gain.lv2Value);
}

/// Puts the interface on its Captures page, as the host's port for the page does.
bool showCapturesPage(lv2test::World& world, OpenedUI& ui) {
    const std::unique_ptr<PluginBase> core = createPluginCore();
    const PluginParameter* page = core->findParameter(controlID::m_uVIEW);
    if (!page) return false;
    const auto& pages = page->getListEntries();
    const auto captures = std::find(pages.begin(), pages.end(), "Captures");
    const int pagePort = world.portIndex(lv2ports::portSymbol(page->getName()));
    if (captures == pages.end() || pagePort < 0) return false;
    ui.portValue(pagePort, static_cast<float>(captures - pages.begin()));
    ui.serve(300);
    return true;
}

TEST(LV2EditorUI, TheCapturesPageShowsTheCaptureThePluginReportsAndWhyOneWasRefused) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display: run the tests under xvfb-run";
    lv2test::World world;
    ASSERT_NE(world.plugin(), nullptr);
    OpenedUI ui(world);
    ASSERT_TRUE(ui.valid());
    // Opening, it asks the plug-in which files it holds.
    ASSERT_EQ(ui.host.atoms.size(), 1u);
    const auto* asked = reinterpret_cast<const LV2_Atom_Object*>(ui.host.atoms[0].data());
    EXPECT_EQ(asked->body.otype, world.map(LV2_PATCH__Get));

    // The Captures page, then the plug-in's report of the left side's capture (a patch:Set on notify).
    const std::unique_ptr<PluginBase> core = createPluginCore();
    ASSERT_TRUE(showCapturesPage(world, ui));
    const auto before = ui.pixels(60, 228, 370, 112);

    // A report as the plug-in writes it on its notify port.
    const std::string key = std::string(lv2ports::propertyPrefix) + lv2ports::captureKeys[0];
    const auto report = [&](const char* kind, const std::string& path) {
        std::vector<std::uint64_t> buffer(1024);
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, world.mapFeature());
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size() * 8);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object(&forge, &object, 0, world.map(kind));
        lv2_atom_forge_key(&forge, world.map(LV2_PATCH__property));
        lv2_atom_forge_urid(&forge, world.map(key.c_str()));
        lv2_atom_forge_key(&forge, world.map(LV2_PATCH__value));
        lv2_atom_forge_path(&forge, path.c_str(), static_cast<uint32_t>(path.size() + 1));
        lv2_atom_forge_pop(&forge, &object);
        ui.notifyEvent(static_cast<int>(lv2ports::firstTailPort(*core) + lv2ports::notifyOffset),
                       reinterpret_cast<const LV2_Atom*>(buffer.data()), world.map(LV2_ATOM__eventTransfer));
        ui.serve(300);
    };
    report(LV2_PATCH__Set, std::string(COBALT_CAPTURE_MODELS) + "/wavenet.nam");
    // The panel shows the model; the file came from the plug-in, so nothing goes back to it.
    const auto loaded = ui.pixels(60, 228, 370, 112);
    EXPECT_NE(loaded, before);
    // A file the plug-in refused: the panel gives the reason (its message line changes), nothing is sent.
    report(LV2_PATCH__Error, "/nonexistent/bad.nam");
    EXPECT_NE(ui.pixels(60, 228, 370, 112), loaded);
    EXPECT_EQ(ui.host.atoms.size(), 1u);
}

TEST(LV2EditorUI, ThePluginsStateShowsAnEmbeddedCaptureWhoseFileIsGone) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display: run the tests under xvfb-run";
    lv2test::World world;
    ASSERT_NE(world.plugin(), nullptr);
    // A plug-in that plays a capture from a file deleted since: its state embeds the model.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "cobaltine-lv2-ui-embedded.nam";
    std::filesystem::copy_file(std::string(COBALT_CAPTURE_MODELS) + "/wavenet.nam", file,
                               std::filesystem::copy_options::overwrite_existing);
    lv2test::Instance instance(world, 48000.0);
    instance.activate();
    instance.sendPath(std::string(lv2ports::propertyPrefix) + lv2ports::captureKeys[0], file.string());
    instance.sendGet();
    std::vector<float> left, right;
    for (int block = 0; block < 8; ++block) instance.run(nullptr, nullptr, 64, left, right);
    std::filesystem::remove(file);
    const std::vector<std::uint8_t> state = instance.sentState();
    ASSERT_FALSE(state.empty());

    OpenedUI ui(world);
    ASSERT_TRUE(ui.valid());
    ASSERT_TRUE(showCapturesPage(world, ui));
    const auto before = ui.pixels(60, 228, 370, 112);
    // The state in two pieces on the notify port, as the plug-in sends it after the interface's patch:Get.
    const std::unique_ptr<PluginBase> core = createPluginCore();
    const auto own = [&](const char* name) {
        return world.map((std::string(lv2ports::propertyPrefix) + name).c_str());
    };
    for (std::size_t offset = 0; offset < state.size();) {
        const std::size_t piece = std::min<std::size_t>(state.size() - offset, state.size() / 2 + 1);
        std::vector<std::uint64_t> buffer((piece + 512) / 8);
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, world.mapFeature());
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size() * 8);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object(&forge, &object, 0, own(lv2ports::statePieceType));
        lv2_atom_forge_key(&forge, own(lv2ports::statePieceOffset));
        lv2_atom_forge_long(&forge, static_cast<std::int64_t>(offset));
        lv2_atom_forge_key(&forge, own(lv2ports::statePieceTotal));
        lv2_atom_forge_long(&forge, static_cast<std::int64_t>(state.size()));
        lv2_atom_forge_key(&forge, own(lv2ports::statePieceBytes));
        lv2_atom_forge_atom(&forge, static_cast<uint32_t>(piece), world.map(LV2_ATOM__Chunk));
        lv2_atom_forge_write(&forge, state.data() + offset, static_cast<uint32_t>(piece));
        lv2_atom_forge_pop(&forge, &object);
        ui.notifyEvent(static_cast<int>(lv2ports::firstTailPort(*core) + lv2ports::notifyOffset),
                       reinterpret_cast<const LV2_Atom*>(buffer.data()), world.map(LV2_ATOM__eventTransfer));
        offset += piece;
    }
    ui.serve(300);
    // The page shows the embedded capture; nothing is written back to the plug-in.
    EXPECT_NE(ui.pixels(60, 228, 370, 112), before);
    EXPECT_EQ(ui.host.atoms.size(), 1u);
    EXPECT_TRUE(ui.host.writes.empty());
}

TEST(LV2EditorUI, TheMetersFollowThePluginsLevelPorts) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display: run the tests under xvfb-run";
    lv2test::World world;
    ASSERT_NE(world.plugin(), nullptr);
    // The levels a playing instance reports.
    lv2test::Instance instance(world, 48000.0);
    instance.activate();
    std::vector<float> note(9600);
    for (std::size_t i = 0; i < note.size(); ++i)
        note[i] = 0.5f * std::sin(2.0f * 3.14159265f * 220.0f * static_cast<float>(i) / 48000.0f);
    std::vector<float> outLeft, outRight;
    instance.render(note, note, 256, outLeft, outRight);

    OpenedUI ui(world);
    ASSERT_TRUE(ui.valid());
    ui.serve(300);
    // The meters and the clip light: the bar at (30, 26), the meters 556 .. 784 across, the light after them.
    const auto silent = ui.pixels(586, 26, 274, 22);
    for (const char* symbol : {"level_in_l", "level_in_r", "level_out_l", "level_out_r"}) {
        ASSERT_GT(instance.get(symbol), 0.0f) << symbol;
        ui.portValue(world.portIndex(symbol), instance.get(symbol));
    }
    ui.portValue(world.portIndex("clip"), 1.0f);
    ui.serve(200);
    EXPECT_NE(ui.pixels(586, 26, 274, 22), silent);
}

}  // namespace
