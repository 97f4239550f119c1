// A VST3 plug view that shows a toolkit frame: how an editor hosts its frame on Linux.
#pragma once

#include "ui/Frame.h"

#include "public.sdk/source/common/pluginview.h"

#include <functional>

namespace Cobalt::UiDemo {

class FramePlugView : public Steinberg::CPluginView {
public:
    /// Makes the frame to show (one reference for the view); called again after each removal.
    using FrameFactory = std::function<VSTGUI::CFrame*()>;

    explicit FramePlugView(FrameFactory factory);
    ~FramePlugView() override;

    /// Accepts "X11EmbedWindowID" only.
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    /// Opens the frame inside `parent` with the run loop from the host's plug frame.
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;

    VSTGUI::CFrame* getFrame() const { return frame; }
    /// Asks the host to resize the window (what a zoom change does).
    void requestSize(double width, double height);

private:
    void ensureFrame();

    FrameFactory makeFrame;
    VSTGUI::CFrame* frame{nullptr};
};

}  // namespace Cobalt::UiDemo
