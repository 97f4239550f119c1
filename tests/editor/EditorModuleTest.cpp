// The built bundle's editor, reached through the VST3 interfaces as a host reaches it: the view by
// name, a hundred openings in a real X11 window with the host's run loop (needs DISPLAY), and the
// XEmbed atom a host looks up before embedding, on an X server of the test's own.
#include "host/PluginModule.h"
#include "host/window/X11RunLoop.h"
#include "tests/support/Process.h"

#include "pluginterfaces/gui/iplugview.h"

// GoogleTest before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

namespace {

using namespace cobalt::host;
using namespace Steinberg;

TEST(EditorModule, TheControllerOffersItsViewForTheNameEditorOnly) {
    PluginModule module(COBALT_BUNDLE);
    PluginInstance instance(module, module.firstAudioClass());
    IEditController* controller = instance.controller();
    ASSERT_NE(controller, nullptr);
    for (const char* name : {"Editor", "", "editor2"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(controller->createView(name), nullptr);
    }
    EXPECT_EQ(controller->createView(nullptr), nullptr);

    IPlugView* view = controller->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    IPlugView* queried = nullptr;
    EXPECT_EQ(view->queryInterface(IPlugView::iid, reinterpret_cast<void**>(&queried)), kResultOk);
    EXPECT_EQ(queried, view);
    queried->release();
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kInvalidArgument);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(size.getWidth(), 890);
    EXPECT_EQ(size.getHeight(), 525);
    EXPECT_EQ(view->release(), 0u);
}

/// The host's run loop, noting the intervals of the timers registered with it.
class NotingRunLoop : public Linux::IRunLoop {
public:
    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override {
        return loop.registerEventHandler(handler, fd);
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override {
        return loop.unregisterEventHandler(handler);
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) override {
        intervals[handler] = ms;
        return loop.registerTimer(handler, ms);
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override {
        intervals.erase(handler);
        return loop.unregisterTimer(handler);
    }
    tresult PLUGIN_API queryInterface(const TUID queried, void** object) override {
        if (FUnknownPrivate::iidEqual(queried, Linux::IRunLoop::iid) ||
            FUnknownPrivate::iidEqual(queried, FUnknown::iid)) {
            *object = static_cast<Linux::IRunLoop*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Cobalt::Host::X11RunLoop loop;
    std::map<Linux::ITimerHandler*, Linux::TimerInterval> intervals;
};

/// A window's plug frame: resizes on request and hands out the run loop.
class WindowFrame : public IPlugFrame {
public:
    WindowFrame(Display* d, Window w, NotingRunLoop& l) : display(d), window(w), runLoop(l) {}
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override {
        XResizeWindow(display, window, static_cast<unsigned>(newSize->getWidth()),
                      static_cast<unsigned>(newSize->getHeight()));
        ++resizes;
        return view->onSize(newSize);
    }
    tresult PLUGIN_API queryInterface(const TUID queried, void** object) override {
        if (FUnknownPrivate::iidEqual(queried, Linux::IRunLoop::iid)) return runLoop.queryInterface(queried, object);
        if (FUnknownPrivate::iidEqual(queried, IPlugFrame::iid) || FUnknownPrivate::iidEqual(queried, FUnknown::iid)) {
            *object = static_cast<IPlugFrame*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Display* display;
    Window window;
    NotingRunLoop& runLoop;
    int resizes = 0;
};

unsigned childWindows(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, window, &root, &parent, &children, &count);
    if (children) XFree(children);
    return count;
}

TEST(EditorModule, OpensAndClosesAHundredTimesInAWindowOnTheHostsRunLoop) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display: run the tests under xvfb-run";
    PluginModule module(COBALT_BUNDLE);
    PluginInstance instance(module, module.firstAudioClass());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 890, 525, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    NotingRunLoop runLoop;
    WindowFrame plugFrame(display, window, runLoop);

    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE("opening " + std::to_string(round + 1));
        IPlugView* view = instance.controller()->createView(ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        view->setFrame(&plugFrame);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(window), kPlatformTypeX11EmbedWindowID), kResultOk);
        runLoop.loop.runOnce(0);
        EXPECT_EQ(childWindows(display, window), 1u);
        // The editor's window events and its 50 ms refresh run on the host's loop.
        EXPECT_GE(runLoop.loop.eventHandlerCount(), 1u);
        bool refreshTimer = false;
        for (const auto& [handler, interval] : runLoop.intervals) refreshTimer |= interval == 50;
        EXPECT_TRUE(refreshTimer);
        EXPECT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        EXPECT_EQ(view->release(), 0u);
        EXPECT_EQ(runLoop.loop.eventHandlerCount(), 0u);
        EXPECT_EQ(runLoop.loop.timerCount(), 0u);
        XSync(display, False);
        EXPECT_EQ(childWindows(display, window), 0u);
    }
    EXPECT_GE(plugFrame.resizes, 100);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

/// An Xvfb server of the test's own, so that nothing has interned an atom on it yet; DISPLAY
/// names it while the object lives. It resets when its last client leaves, as servers started
/// without -noreset do.
class FreshXServer {
public:
    FreshXServer() : scratch(std::filesystem::temp_directory_path() / ("cobalt-xserver-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(scratch);
        // A display number no other server holds (its lock file is free).
        int number = 90 + getpid() % 400;
        while (number < 990 && std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) ++number;
        name = ":" + std::to_string(number);
        if (const char* old = std::getenv("DISPLAY")) oldDisplay = old;
        setenv("DISPLAY", name.c_str(), 1);
        const std::string program = onPath("Xvfb");
        if (program.empty()) return;
        server =
            std::make_unique<testprocess::Child>(program, std::vector<std::string>{name, "-nolisten", "tcp"}, scratch);
        // Ready once it listens; no client connects before the test says so.
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        for (int attempt = 0; attempt < 200 && !std::filesystem::exists(socket); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~FreshXServer() {
        if (oldDisplay.empty()) unsetenv("DISPLAY");
        else setenv("DISPLAY", oldDisplay.c_str(), 1);
        if (display) XCloseDisplay(display);
        if (server) {
            server->signal(SIGTERM);
            server->wait(10.);
        }
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    }
    /// The test's connection, made at the first call (null when the server does not answer).
    Display* connection() {
        for (int attempt = 0; attempt < 100 && display == nullptr && server; ++attempt) {
            display = XOpenDisplay(name.c_str());
            if (display == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return display;
    }

private:
    /// The program's path in a folder of PATH, or empty.
    static std::string onPath(const std::string& program) {
        const char* path = std::getenv("PATH");
        const std::string folders = path ? path : "/usr/bin";
        for (size_t start = 0; start <= folders.size();) {
            const size_t end = std::min(folders.find(':', start), folders.size());
            const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / program;
            if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate.string();
            start = end + 1;
        }
        return {};
    }

    std::filesystem::path scratch;
    std::string name;
    std::string oldDisplay;
    std::unique_ptr<testprocess::Child> server;
    Display* display = nullptr;
};

TEST(EditorModule, TheXEmbedAtomExistsOnceTheViewIsCreatedForHostsThatLookItUpBeforeEmbedding) {
    // As such a host asks: only if the atom exists, never making it.
    auto atomExists = [](Display* display) { return XInternAtom(display, "_XEMBED_INFO", True) != 0; };
    for (const bool hostConnectsFirst : {true, false}) {
        SCOPED_TRACE(hostConnectsFirst ? "the host connected before the view was created"
                                       : "the view created before the host connects (its first client)");
        FreshXServer server;
        if (hostConnectsFirst) {
            ASSERT_NE(server.connection(), nullptr) << "Xvfb did not start (scripts/setup installs it)";
            ASSERT_FALSE(atomExists(server.connection())) << "the server is not fresh";
        }
        PluginModule module(COBALT_BUNDLE);
        PluginInstance instance(module, module.firstAudioClass());
        IPlugView* view = instance.controller()->createView(ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        ASSERT_NE(server.connection(), nullptr) << "Xvfb did not start, or refused the host";
        EXPECT_TRUE(atomExists(server.connection()));
        view->release();
    }
}

}  // namespace
