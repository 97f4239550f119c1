// cobalt-host render --automate: a parameter moved along a line of points while the file renders.
#pragma once

#include "host/HostObjects.h"
#include "host/PluginModule.h"

#include <cstddef>
#include <string>
#include <vector>

namespace cobalt::host {

/// One parameter's moves: its value at frames, straight between them (a list steps at each), held
/// after the last; delivered as a host's automation: points at their frames in each block's queue.
class RenderAutomation {
public:
    /// Parses "NAME=T0:V0,T1:V1[,...]" (seconds; plain values or list entry texts) for `plugin` at
    /// `rate`; throws HostError or UsageError naming "render".
    RenderAutomation(PluginInstance& plugin, const std::string& text, double rate);

    /// Adds this block's points to `changes`: at frame 0, at each of its own times within the block
    /// and at the block's last frame; nothing once the block starts after the last time.
    void addPoints(ParameterChanges& changes, std::size_t firstFrame, int frames) const;
    /// The normalised value at a frame of the render.
    double normalizedAt(double frame) const;

private:
    struct Point {
        double frame;
        double plain;  ///< a list's normalised value (lists step)
    };
    IEditController* controller = nullptr;
    ParamID id = 0;
    bool stepped = false;
    std::vector<Point> points;
};

}  // namespace cobalt::host
