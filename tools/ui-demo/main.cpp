// cobalt-ui-demo: shows the toolkit's demo panel in a window, or renders it (or any
// description's "Editor" template) off-screen to a PNG file.
#include "host/window/PlugViewWindow.h"
#include "tools/ui-demo/DemoController.h"
#include "tools/ui-demo/DemoPanel.h"
#include "tools/ui-demo/FramePlugView.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Empty strings leave a feature off; -1 means no page selection or no timed screenshot; zoom 3 is
// "Normal" in the usage text.
struct Arguments {
    std::string png;
    std::string description;
    std::string screenshot;
    double zoom{3.};
    int page{-1};
    int afterMs{-1};
    bool ok{true};
};

void usage() {
    std::fprintf(stderr,
                 "usage: cobalt-ui-demo [--png FILE] [--description FILE] [--zoom INDEX] [--page N]\n"
                 "                      [--screenshot FILE --after MS]\n"
                 "  --png FILE          render off-screen to FILE instead of opening a window\n"
                 "  --description FILE  use FILE's \"Editor\" template instead of the demo panel\n"
                 "  --zoom INDEX        0 Tiny, 1 Small, 2 Medium, 3 Normal, 4 Large, 5 Giant\n"
                 "  --page N            select page N through the page selector (VIEW)\n"
                 "  --screenshot FILE   with --after: save what the window shows and close\n");
}

// An unknown option, or a known one given last with no value, clears ok. Non-numeric values become
// 0 through atof/atoi.
Arguments parse(int argc, char** argv) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--png" && hasValue) a.png = argv[++i];
        else if (option == "--description" && hasValue) a.description = argv[++i];
        else if (option == "--screenshot" && hasValue) a.screenshot = argv[++i];
        else if (option == "--zoom" && hasValue) a.zoom = std::atof(argv[++i]);
        else if (option == "--page" && hasValue) a.page = std::atoi(argv[++i]);
        else if (option == "--after" && hasValue) a.afterMs = std::atoi(argv[++i]);
        else a.ok = false;
    }
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace Cobalt;
    const Arguments arguments = parse(argc, argv);
    if (!arguments.ok) {
        usage();
        return 2;
    }
    // The embedded resource must be registered before the description is loaded, so that the
    // default name can resolve.
    UiDemo::registerDemoPanel();
    // A --description argument is passed on as the resource name in place of the embedded panel.
    const std::string resource = arguments.description.empty() ? UiDemo::kDemoPanelResource : arguments.description;
    auto description = VSTGUI::owned(new VSTGUI::UIDescription(resource.c_str()));
    if (!description->parse()) {
        std::fprintf(stderr, "cobalt-ui-demo: %s is not a user-interface description\n", resource.c_str());
        return 1;
    }
    UiDemo::DemoController controller(description);
    // The zoom index maps onto the normalised range over six steps: index 3 gives 3 / 5 = 0.6, and
    // index 5 gives 1.
    controller.setNormalized(UiDemo::DemoController::kZoomTag, static_cast<float>(arguments.zoom / 5.));

    // The plug view calls this factory again after each removal, so the page choice is reapplied
    // to every new frame.
    auto makeFrame = [&]() -> VSTGUI::CFrame* {
        VSTGUI::CFrame* frame = controller.createFrame();
        if (frame && arguments.page >= 0)
            controller.setPlain(UiDemo::DemoController::kPageTag, static_cast<float>(arguments.page));
        return frame;
    };

    // Off-screen mode builds one frame, writes it and exits with 0 on success or 1 on failure,
    // without opening a window.
    if (!arguments.png.empty()) {
        VSTGUI::CFrame* frame = makeFrame();
        if (frame == nullptr) {
            std::fprintf(stderr, "cobalt-ui-demo: the description has no \"Editor\" template\n");
            return 1;
        }
        const bool saved = frame->saveAsPNG(arguments.png);
        frame->close();
        if (!saved) std::fprintf(stderr, "cobalt-ui-demo: cannot write %s\n", arguments.png.c_str());
        return saved ? 0 : 1;
    }

    auto* view = new UiDemo::FramePlugView(makeFrame);
    // The callback captures the raw view pointer, so it is cleared before that view is released.
    controller.onSizeRequest = [view](double w, double h) { view->requestSize(w, h); };
    Host::PlugViewWindowOptions options;
    options.title = "Cobaltine toolkit demo";
    options.screenshotPath = arguments.screenshot;
    options.afterMs = arguments.afterMs;
    const int result = Host::runPlugViewWindow(view, options);
    controller.onSizeRequest = nullptr;
    view->release();
    // The message assumes that a result of 1 from runPlugViewWindow means the display could not be
    // opened.
    if (result == 1) std::fprintf(stderr, "cobalt-ui-demo: cannot open the X display\n");
    return result;
}
