/*
 * Wraps a toolkit frame in a VST3 plug view so a host can embed it in an X11 window. The frame
 * comes from the factory at construction and again on the first attach after a removal, and the
 * view's rect follows the frame's size. attached() opens the frame on the host's run loop when the
 * plug frame offers one; removed() closes it.
 */
#include "tools/ui-demo/FramePlugView.h"

#include "editor/RunLoopAdapter.h"
#include "ui/RunLoop.h"

#include <cstring>

namespace Cobalt::UiDemo {

using namespace Steinberg;

// Building the frame here gives the view a real rect before any attach, so a host asking for the
// size first gets the frame's.
FramePlugView::FramePlugView(FrameFactory factory) : makeFrame(std::move(factory)) { ensureFrame(); }

FramePlugView::~FramePlugView() {
    if (frame) frame->forget();
}

// The factory may return null; the rect then keeps its last value and attached() refuses.
void FramePlugView::ensureFrame() {
    if (frame == nullptr) frame = makeFrame();
    if (frame) rect = ViewRect(0, 0, static_cast<int32>(frame->getWidth()), static_cast<int32>(frame->getHeight()));
}

tresult PLUGIN_API FramePlugView::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kInvalidArgument;
}

tresult PLUGIN_API FramePlugView::attached(void* parent, FIDString type) {
    if (isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
    ensureFrame();
    if (frame == nullptr) return kResultFalse;
    VSTGUI::X11::FrameConfig config;
    Linux::IRunLoop* hostLoop = nullptr;
    // queryInterface adds a reference that the adapter does not take over, hence the release once
    // it is wrapped.
    if (plugFrame &&
        plugFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&hostLoop)) == kResultOk) {
        config.runLoop = VSTGUI::owned(new VSTGUI::RunLoopAdapter(hostLoop));
        hostLoop->release();
    }
    if (!frame->open(parent, VSTGUI::PlatformType::kX11EmbedWindowID, &config)) return kResultFalse;
    return CPluginView::attached(parent, type);
}

tresult PLUGIN_API FramePlugView::removed() {
    if (frame) {
        // Clearing the pointer makes the next attach build a fresh frame through the factory.
        frame->close();
        frame = nullptr;
    }
    return CPluginView::removed();
}

tresult PLUGIN_API FramePlugView::onSize(ViewRect* newSize) {
    if (frame && newSize) frame->setSize(newSize->getWidth(), newSize->getHeight());
    return CPluginView::onSize(newSize);
}

// The rect is updated first so that a host calling getSize during resizeView already sees the new
// size.
void FramePlugView::requestSize(double width, double height) {
    ViewRect newRect(0, 0, static_cast<int32>(width), static_cast<int32>(height));
    rect = newRect;
    if (plugFrame) plugFrame->resizeView(this, &newRect);
}

}  // namespace Cobalt::UiDemo
