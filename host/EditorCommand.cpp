// cobalt-host editor: opens a plug-in's editor in a window of its own, optionally for a screenshot.
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/HostMessage.h"
#include "host/ParameterSettings.h"
#include "host/PluginModule.h"
#include "host/window/PlugViewWindow.h"

#include "pluginterfaces/gui/iplugview.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace cobalt::host {
namespace {

/// The normalised value of NAME=TEXT for the parameter titled NAME.
ParamValue editorSetting(PluginInstance& plugin, const std::string& name, const std::string& text) {
    // Looks the parameter up by its title, then converts the text through settingValue, so --set
    // and --change accept the same value forms.
    return settingValue(plugin, plugin.parameterByTitle(name), name, text, "editor");
}

/// Milliseconds between the host's changes of --change, and after the last before a screenshot.
constexpr int kChangeStepMs = 400;

}  // namespace

// Every argument is parsed before the bundle is loaded, so command-line mistakes fail without
// touching the plug-in. Then captures load, --set values go to the controller, --change values are
// put on the window's tick, and the window runs; its status becomes a return of 0 or a HostError.
int runEditor(const std::vector<std::string>& arguments) {
    std::string bundle;
    Cobalt::Host::PlugViewWindowOptions options;
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::pair<std::string, std::string>> changes;
    std::string editLogPath;
    std::vector<std::pair<int, std::string>> captures;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The lambda advances i onto the value, so the loop's own ++i then moves to the next
        // option.
        auto value = [&]() -> const std::string& { return optionValue("editor", arguments, i); };
        if (argument == "--screenshot") options.screenshotPath = value();
        else if (argument == "--after") {
            const std::string& text = value();
            char* end = nullptr;
            // strtol stops at the first character that is not a digit, so end must reach the
            // terminator; this refuses "500ms". The range caps the wait at one hour (3600000 ms).
            // Example: "1500" gives 1500.
            const long ms = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || ms < 0 || ms > 3600000)
                throw HostError("editor: --after takes milliseconds");
            options.afterMs = static_cast<int>(ms);
        } else if (argument == "--set") {
            // splitSetting parses NAME=VALUE now; the name is only looked up once the plug-in is
            // loaded.
            settings.push_back(splitSetting("editor", value()));
        } else if (argument == "--capture-left" || argument == "--capture-right") {
            // Side 0 is left and 1 is right, the numbering loadCapture takes; captures are kept in
            // command-line order.
            captures.emplace_back(argument == "--capture-left" ? 0 : 1, value());
        } else if (argument == "--log-edits") {
            editLogPath = value();
        } else if (argument == "--change") {
            changes.push_back(splitSetting("editor", value()));
        } else if (argument == "--scale") {
            const std::string& text = value();
            char* end = nullptr;
            // errno is cleared first so that ERANGE afterwards can only come from this strtod
            // call.
            errno = 0;
            const double factor = std::strtod(text.c_str(), &end);
            // The negated range test also rejects NaN, because every comparison with NaN is false.
            // Example: "2" passes, while "0.1" and "nan" do not.
            if (text.empty() || *end != '\0' || errno == ERANGE || !(factor >= 0.25 && factor <= 8.))
                throw HostError("editor: --scale takes a content scale factor from 0.25 to 8, not '" + text + "'");
            options.contentScale = factor;
        } else if (bundle.empty() && argument.rfind("--", 0) != 0) bundle = argument;
        else rejectArgument("editor", argument);
    }
    // Checked after the loop, since the bundle may come after any option.
    if (bundle.empty()) throw UsageError("editor: missing BUNDLE");
    // A screenshot needs the window to close by itself: give the editor a moment to draw, and
    // to follow the host's changes.
    if (!options.screenshotPath.empty() && options.afterMs < 0)
        options.afterMs = std::max(1000, kChangeStepMs * (static_cast<int>(changes.size()) + 1));

    // The log outlives the instance: the plug-in may call its handler until it is terminated.
    std::ofstream editLog;
    // The log is opened and truncated before the plug-in loads, so a bad path fails early; without
    // --log-edits the stream stays closed and setCallLog is never called.
    if (!editLogPath.empty()) {
        editLog.open(editLogPath, std::ios::out | std::ios::trunc);
        if (!editLog) throw HostError("editor: cannot write the edit log '" + editLogPath + "'");
    }
    PluginModule module(bundle);
    // Only the module's first audio class is opened; the instance lives until runEditor returns or
    // throws, which is after the view is released.
    PluginInstance plugin(module, module.firstAudioClass());
    if (editLog.is_open()) plugin.handler().setCallLog(&editLog);
    // Checked before any setting or view, since both go through the controller.
    if (!plugin.controller()) throw HostError("editor: the plug-in has no edit controller");
    IEditController* controller = plugin.controller();
    // Captures load before the --set values, in the order given; the first failure stops with the
    // side's option name and the plug-in's own message.
    for (const auto& [side, path] : captures) {
        const std::string problem = loadCapture(plugin, side, path);
        if (!problem.empty())
            throw HostError(std::string("editor: ") + (side ? "--capture-right: " : "--capture-left: ") + problem);
    }
    // These values go to the controller only, and before the view exists, so the editor opens
    // already showing them.
    for (const auto& [name, text] : settings)
        controller->setParamNormalized(plugin.parameterByTitle(name), editorSetting(plugin, name, text));
    // The host's changes while the editor is open (automation, a preset), one every step.
    std::vector<std::pair<ParamID, ParamValue>> scheduled;
    // Titles and values are resolved before the window opens, so a bad --change fails at start
    // instead of partway through.
    for (const auto& [name, text] : changes)
        scheduled.emplace_back(plugin.parameterByTitle(name), editorSetting(plugin, name, text));
    if (!scheduled.empty()) {
        options.tickMs = kChangeStepMs;
        // next lives inside the mutable lambda so each tick can advance it: one change per tick,
        // 400 ms apart, and later ticks do nothing. The captures by reference hold because
        // runPlugViewWindow returns before scheduled and controller leave scope.
        options.onTick = [&, next = size_t{0}](Cobalt::Host::PlugViewWindowSession&) mutable {
            if (next < scheduled.size()) {
                controller->setParamNormalized(scheduled[next].first, scheduled[next].second);
                ++next;
            }
            // Without a closing time the window stays open for the user.
            return true;
        };
    }
    options.onNote = [](const std::string& note) { std::cerr << "cobalt-host editor: note: " << note << '\n'; };

    // The view is created after all settings so it sees them from the start; it is released right
    // after the window returns, whatever the status.
    IPlugView* view = controller->createView(ViewType::kEditor);
    if (!view) throw HostError("editor: the plug-in offers no editor view");
    options.title = "cobalt-host: " + bundle;
    std::vector<std::string> violations;
    const int status = Cobalt::Host::runPlugViewWindow(view, options, &violations);
    view->release();
    // Status 0 is success; 1, 2 and 4 mean display, attach and view-contract failures, and any
    // other value is reported as a failed screenshot write.
    switch (status) {
        case 0:
            return 0;
        case 1:
            throw HostError("editor: cannot open the X display (is DISPLAY set?)");
        case 2:
            throw HostError("editor: the plug-in's view cannot be attached to an X11 window");
        case 4: {
            // Each violation is appended as " text;" and pop_back drops the final character.
            // Example: violations {"a", "b"} give "...contract: a; b".
            std::string message = "editor: the plug-in's view breaks the VST3 view contract:";
            for (const std::string& violation : violations) message += " " + violation + ";";
            message.pop_back();
            throw HostError(message);
        }
        default:
            throw HostError("editor: cannot write the screenshot '" + options.screenshotPath + "'");
    }
}

}  // namespace cobalt::host
