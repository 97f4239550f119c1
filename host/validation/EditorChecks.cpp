// The editor: created, attached to an X11 window, resized through every "Scale GUI" entry, removed,
// held to the VST3 view contract as the strictest hosts hold it (XEmbed, resizeView before onSize).
#include "host/validation/CheckSupport.h"
#include "host/validation/Checks.h"

#include "host/window/PlugViewWindow.h"

#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace cobalt::validation {
namespace {

/// The list parameter that picks the editor's size, when the plug-in has one.
bool findScaleParameter(const host::PluginInstance& instance, ParameterInfo& found) {
    for (const ParameterInfo& info : instance.parameterInfos())
        if (host::toUtf8(info.title) == "Scale GUI" && info.stepCount > 0) {
            found = info;
            return true;
        }
    return false;
}

void editorViews(CheckContext& context) {
    auto instance = context.newInstance();
    IEditController* controller = instance->controller();
    if (!controller) {
        context.skip("the plug-in has no edit controller");
        return;
    }
    IPlugView* probe = controller->createView(ViewType::kEditor);
    if (!probe) {
        context.skip("the plug-in offers no editor view");
        return;
    }
    probe->release();
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        context.skip("no X display to open the editor on");
        return;
    }

    ParameterInfo scale{};
    const bool scalable = findScaleParameter(*instance, scale);
    const double initialScale = scalable ? controller->getParamNormalized(scale.id) : 0.0;
    std::map<int32, std::pair<int, int>> sizeAtOpening;  // per "Scale GUI" entry
    std::set<std::pair<int, int>> sizes;
    const int openings = context.scaled(20, 2);
    for (int opening = 0; opening < openings && !context.failed(); ++opening) {
        const std::string which = "opening " + std::to_string(opening + 1);
        // Each opening starts at the next "Scale GUI" entry and moves through all of them while open.
        const int32 entries = scalable ? scale.stepCount + 1 : 0;
        const int32 first = scalable ? opening % entries : 0;
        if (scalable) controller->setParamNormalized(scale.id, static_cast<double>(first) / scale.stepCount);
        IPlugView* view = controller->createView(ViewType::kEditor);
        if (!context.expect(view != nullptr, which + ": createView answered null after answering a view before"))
            return;
        context.expect(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultTrue,
                       which + ": \"X11EmbedWindowID\" is not supported");
        ViewRect initial{};
        context.expect(view->getSize(&initial) == kResultOk && initial.getWidth() > 0 && initial.getHeight() > 0,
                       which + ": no usable size before attaching");

        int tick = 0;
        Cobalt::Host::PlugViewWindowOptions options;
        options.title = "cobalt-host validate";
        options.tickMs = 20;
        options.afterMs = 20000;  // a view that never settles ends the opening
        options.onTick = [&](Cobalt::Host::PlugViewWindowSession& session) {
            // Each tick checks that view and window agree on the size, then takes the next step.
            ViewRect now{};
            view->getSize(&now);
            const std::pair<int, int> size{now.getWidth(), now.getHeight()};
            if (!context.expect(size.first == session.width() && size.second == session.height(),
                                which + ": the view is " + std::to_string(size.first) + "x" +
                                    std::to_string(size.second) + " in a window of " + std::to_string(session.width()) +
                                    "x" + std::to_string(session.height())))
                return false;
            sizes.insert(size);
            if (tick == 0 && scalable) {
                // The same entry opens at the same size every time.
                const auto known = sizeAtOpening.emplace(first, size);
                context.expect(known.first->second == size, which + ": \"Scale GUI\" entry " + std::to_string(first) +
                                                                " opens at " + std::to_string(size.first) + "x" +
                                                                std::to_string(size.second) + ", before at " +
                                                                std::to_string(known.first->second.first) + "x" +
                                                                std::to_string(known.first->second.second));
            }
            // A few quiet ticks at the end let a late resize show before the window closes.
            if (tick >= entries + 5) return false;
            if (tick < entries)
                controller->setParamNormalized(scale.id,
                                               static_cast<double>((first + tick + 1) % entries) / scale.stepCount);
            ++tick;
            return true;
        };
        // Opening a display connection can fail for a moment (EAGAIN) when connections come fast;
        // that is the display's business, not the plug-in's, so it is tried again.
        int result = 1;
        std::vector<std::string> violations;
        for (int attempt = 0; attempt < 10 && result == 1; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            result = Cobalt::Host::runPlugViewWindow(view, options, &violations);
        }
        for (const std::string& violation : violations)
            context.expect(false, which + ": breaks the view contract: " + violation);
        context.expect(result == 0 || result == 4, which + ": the window answered " + std::to_string(result) +
                                                       (result == 2 ? " (the view could not be attached)" : ""));
        view->release();
    }
    if (scalable) controller->setParamNormalized(scale.id, initialScale);
    context.note(std::to_string(openings) + " openings, " + std::to_string(sizes.size()) + " sizes seen" +
                 (scalable ? "" : "; no \"Scale GUI\" list to resize through"));
}

}  // namespace

void addEditorChecks(std::vector<Check>& checks) { checks.push_back({"editor.open-resize-close", 1, editorViews}); }

}  // namespace cobalt::validation
