// cobalt-host editor: opens a plug-in's editor in a window of its own, optionally for a screenshot.
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/PluginModule.h"
#include "host/window/PlugViewWindow.h"

#include "pluginterfaces/gui/iplugview.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace cobalt::host {
namespace {

/// The normalised value of NAME=TEXT: the entry text of a list parameter or a plain number.
ParamValue editorSetting(PluginInstance& plugin, const std::string& name, const std::string& text) {
    IEditController* controller = plugin.controller();
    const ParamID id = plugin.parameterByTitle(name);
    String128 text16{};
    for (size_t i = 0; i < text.size() && i < 127; ++i)
        text16[i] = static_cast<TChar>(static_cast<unsigned char>(text[i]));
    ParamValue normalized = 0.0;
    for (const ParameterInfo& info : plugin.parameterInfos()) {
        if (info.id != id || (info.flags & ParameterInfo::kIsList) == 0) continue;
        if (controller->getParamValueByString(id, text16, normalized) == kResultOk) return normalized;
    }
    char* end = nullptr;
    errno = 0;
    const double plain = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(plain))
        throw HostError("editor: value '" + text + "' is not valid for " + name);
    const double low = controller->normalizedParamToPlain(id, 0.0);
    const double high = controller->normalizedParamToPlain(id, 1.0);
    if (plain < std::min(low, high) || plain > std::max(low, high))
        throw HostError("editor: value " + text + " is outside the range of " + name);
    return controller->plainParamToNormalized(id, plain);
}

}  // namespace

int runEditor(const std::vector<std::string>& arguments) {
    std::string bundle;
    Cobalt::Host::PlugViewWindowOptions options;
    std::vector<std::pair<std::string, std::string>> settings;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&]() -> const std::string& { return optionValue("editor", arguments, i); };
        if (argument == "--screenshot") options.screenshotPath = value();
        else if (argument == "--after") {
            const std::string& text = value();
            char* end = nullptr;
            const long ms = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || ms < 0 || ms > 3600000)
                throw HostError("editor: --after takes milliseconds");
            options.afterMs = static_cast<int>(ms);
        } else if (argument == "--set") {
            const std::string& setting = value();
            const auto equals = setting.find('=');
            if (equals == std::string::npos || equals == 0)
                throw HostError("editor: --set takes NAME=VALUE, not '" + setting + "'");
            settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        } else if (bundle.empty() && argument.rfind("--", 0) != 0) bundle = argument;
        else rejectArgument("editor", argument);
    }
    if (bundle.empty()) throw UsageError("editor: missing BUNDLE");
    // A screenshot needs the window to close by itself: give the editor a moment to draw.
    if (!options.screenshotPath.empty() && options.afterMs < 0) options.afterMs = 1000;

    PluginModule module(bundle);
    PluginInstance plugin(module, module.firstAudioClass());
    if (!plugin.controller()) throw HostError("editor: the plug-in has no edit controller");
    for (const auto& [name, text] : settings)
        plugin.controller()->setParamNormalized(plugin.parameterByTitle(name), editorSetting(plugin, name, text));

    IPlugView* view = plugin.controller()->createView(ViewType::kEditor);
    if (!view) throw HostError("editor: the plug-in offers no editor view");
    options.title = "cobalt-host: " + bundle;
    const int status = Cobalt::Host::runPlugViewWindow(view, options);
    view->release();
    switch (status) {
        case 0:
            return 0;
        case 1:
            throw HostError("editor: cannot open the X display (is DISPLAY set?)");
        case 2:
            throw HostError("editor: the plug-in's view cannot be attached to an X11 window");
        default:
            throw HostError("editor: cannot write the screenshot '" + options.screenshotPath + "'");
    }
}

}  // namespace cobalt::host
