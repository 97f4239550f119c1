/*
 * Turns a --automate text into an ordered list of (render frame, value) points for one parameter
 * and hands out its values block by block. Continuous parameters are stored and interpolated in
 * plain units and converted to normalised values on the way out; stepped ones are stored
 * normalised and held from point to point.
 */
#include "host/RenderAutomation.h"

#include "host/CommandLine.h"
#include "host/ParameterSettings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace cobalt::host {

RenderAutomation::RenderAutomation(PluginInstance& plugin, const std::string& text, double rate)
    : controller(plugin.controller()) {
    const auto equals = text.find('=');
    // Rejects a missing '=', an empty name or an empty point list.
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        throw UsageError("render: --automate takes NAME=T0:V0,T1:V1,..., not '" + text + "'");
    const std::string name = text.substr(0, equals);
    id = plugin.parameterByTitle(name);
    if (!controller) throw HostError("render: the plug-in has no edit controller");
    for (const ParameterInfo& info : plugin.parameterInfos())
        if (info.id == id) stepped = (info.flags & ParameterInfo::kIsList) != 0 || info.stepCount > 0;

    std::size_t from = equals + 1;
    // Each comma-separated item is one TIME:VALUE point; a trailing comma yields an empty item
    // that fails the colon check, so at least one point is stored or an error thrown.
    while (from <= text.size()) {
        const std::size_t comma = std::min(text.find(',', from), text.size());
        const std::string item = text.substr(from, comma - from);
        const auto colon = item.find(':');
        if (colon == std::string::npos) throw UsageError("render: --automate point '" + item + "' is not TIME:VALUE");
        const std::string timeText = item.substr(0, colon);
        char* end = nullptr;
        errno = 0;
        const double seconds = std::strtod(timeText.c_str(), &end);
        if (timeText.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(seconds) || seconds < 0.0)
            throw HostError("render: --automate time '" + timeText + "' is not a time in seconds");
        // Times may repeat, which makes the value jump at that frame, but never decrease.
        if (!points.empty() && seconds * rate < points.back().frame)
            throw HostError("render: --automate times of " + name + " must not go back");
        const ParamValue normalized = settingValue(plugin, id, name, item.substr(colon + 1), "render");
        // A point sits at seconds * rate frames: 1.5 s at 48000 Hz is frame 72000.
        points.push_back({seconds * rate, stepped ? normalized : controller->normalizedParamToPlain(id, normalized)});
        from = comma + 1;
    }
}

double RenderAutomation::normalizedAt(double frame) const {
    std::size_t next = 0;
    while (next < points.size() && points[next].frame <= frame) ++next;
    double value = 0.0;
    if (next == 0) value = points.front().plain;
    else if (next == points.size() || stepped) value = points[next - 1].plain;
    else {
        const Point& a = points[next - 1];
        const Point& b = points[next];
        // next is the first point after frame, so b.frame exceeds a.frame and the divisor is never
        // 0; 0 dB at frame 0 and 6 dB at frame 48000 give 1.5 dB at frame 12000.
        value = a.plain + (b.plain - a.plain) * (frame - a.frame) / (b.frame - a.frame);
    }
    return stepped ? value : controller->plainParamToNormalized(id, value);
}

void RenderAutomation::addPoints(ParameterChanges& changes, std::size_t firstFrame, int frames) const {
    const auto first = static_cast<double>(firstFrame);
    // A block starting after the last point adds nothing, as the previous block already ended on
    // the held value.
    if (frames <= 0 || first > points.back().frame) return;
    changes.add(id, 0, normalizedAt(first));
    for (const Point& point : points) {
        // Point frames round up to whole frames: frame 1000.4 in a block starting at 512 lands on
        // offset 489. Only offsets strictly between the first and last frame are added here.
        const double offset = std::ceil(point.frame - first);
        if (offset > 0.0 && offset < frames - 1)
            changes.add(id, static_cast<int32>(offset), normalizedAt(first + offset));
    }
    // Every block that gets points ends with the value the line reaches at its last frame.
    changes.add(id, frames - 1, normalizedAt(first + frames - 1));
}

}  // namespace cobalt::host
