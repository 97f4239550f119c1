/*
 * Builds the shared toolkit fixture and the test doubles the UI tests drive. `pngBase64` paints a
 * cairo surface and returns it as base64 PNG text, which `buildFixture` embeds into a description
 * XML that is built once and parsed on each request. `FixtureFrame` builds the "Editor" template
 * into a frame scaled by a zoom, with `RecordingController` logging each callback as a string. The
 * input helpers scale content points to window pixels before calling the frame. `ManualRunLoop`
 * only records registrations in maps and fires timers when a test asks, and `ScopedRunLoop`
 * installs it as the current loop for its lifetime.
 */
#include "tests/ui/UiTestSupport.h"

#include "ui/Base64.h"

#include <cairo.h>
#include <cmath>

namespace UiTest {

// Red rises and green falls by 32 per frame: frame 0 gives (0, 255, 60) and frame 7 gives (224,
// 31, 60), so frames 0 to 7 all differ.
CColor stripColor(int32_t frame) {
    return CColor(static_cast<uint8_t>(frame * 32), static_cast<uint8_t>(255 - frame * 32), 60);
}

// Cairo image surfaces start fully transparent, so anything `painter` leaves unpainted stays
// clear. The context is destroyed before writing so that all drawing is finished.
std::string pngBase64(int width, int height, const std::function<void(cairo_t*)>& painter) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    painter(cr);
    cairo_destroy(cr);
    std::vector<unsigned char> bytes;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            // Cairo may deliver the PNG in several chunks, and each one is appended to the vector
            // passed as the closure.
            auto* out = static_cast<std::vector<unsigned char>*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    cairo_surface_destroy(surface);
    // Returns the base64 text of the whole PNG stream.
    return base64Encode(bytes.data(), bytes.size());
}

namespace {

// Paints a solid opaque rectangle in user-space units.
void fill(cairo_t* cr, const CColor& c, double x, double y, double w, double h) {
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_source_rgb(cr, c.red / 255., c.green / 255., c.blue / 255.);
    cairo_fill(cr);
}

std::string buildFixture() {
    // A vertical strip 16 wide and 16 × kStripFrames tall, with frame i at y = 16i; this matches
    // the knob's height-of-one-image of 16.
    const std::string strip = pngBase64(16, 16 * kStripFrames, [](cairo_t* cr) {
        for (int32_t i = 0; i < kStripFrames; ++i) fill(cr, stripColor(i), 0, 16 * i, 16, 16);
    });
    // Lamp states are stacked as off on top and on below, each 16 high, which is the layout
    // height-of-one-image 16 assumes.
    const std::string lamp = pngBase64(16, 32, [](cairo_t* cr) {
        fill(cr, kLampOff, 0, 0, 16, 16);
        fill(cr, kLampOn, 0, 16, 16, 16);
    });
    // The segment button's "page" tag (39) is also the switch container's template-switch-control,
    // so pressing a segment changes which page template is shown. The knob at (40, 10) names the
    // bitmap "missing", which the bitmaps section never defines.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<vstgui-ui-description version="1">
  <colors>
    <color name="panel" rgba="#203040ff"/>
    <color name="light" rgba="#c8c8c8ff"/>
  </colors>
  <bitmaps>
    <bitmap name="strip" path="strip.png"><data encoding="base64">)" +
           strip + R"(</data></bitmap>
    <bitmap name="lamp" path="lamp.png"><data encoding="base64">)" +
           lamp + R"(</data></bitmap>
    <bitmap name="broken" path="broken.png"><data encoding="base64">bm90IGEgcG5nIGF0IGFsbA==</data></bitmap>
  </bitmaps>
  <fonts>
    <font name="title" font-name="DejaVu Sans" size="15" bold="true"/>
  </fonts>
  <control-tags>
    <control-tag name="gain" tag="17"/>
    <control-tag name="lamp" tag="10"/>
    <control-tag name="menu" tag="7"/>
    <control-tag name="write" tag="131076"/>
    <control-tag name="page" tag="39"/>
  </control-tags>
  <gradients>
    <gradient name="light"><color-stop rgba="#c8c8c8ff" start="0"/><color-stop rgba="#c8c8c8ff" start="1"/></gradient>
    <gradient name="dark"><color-stop rgba="#646464ff" start="0"/><color-stop rgba="#646464ff" start="1"/></gradient>
  </gradients>
  <custom>
    <attributes name="Settings" KnobAction="2"/>
    <attributes name="Tools" grid="5, 5"/>
  </custom>
  <template name="Editor" class="CViewContainer" origin="0, 0" size="200, 120" background-color="panel">
    <view class="UIViewSwitchContainer" origin="0, 0" size="200, 100" background-color="~ BlackCColor" template-names="One,Two" template-switch-control="page" animation-time="120"/>
    <view class="CSegmentButton" origin="0, 100" size="200, 20" control-tag="page" style="horizontal" segment-names="One,Two" min-value="0" max-value="1" default-value="0" font="~ NormalFont" text-alignment="center" text-color="~ BlackCColor" text-color-highlighted="~ WhiteCColor" frame-color="~ WhiteCColor" frame-width="1" round-radius="2" gradient="light" gradient-highlighted="dark"/>
  </template>
  <template name="One" class="CViewContainer" origin="0, 0" size="200, 100" transparent="false" background-color="~ BlackCColor" sub-controller="PageOne">
    <view class="CAnimKnob" origin="10, 10" size="16, 16" control-tag="gain" bitmap="strip" height-of-one-image="16" sub-pixmaps="8" angle-start="135" angle-range="270" zoom-factor="10" min-value="0" max-value="1" default-value="0.5"/>
    <view class="CTextEdit" origin="10, 40" size="60, 16" control-tag="gain" custom-view-name="UnitsEdit" title="1234.56" value-precision="2" font="~ NormalFontSmall" font-color="~ WhiteCColor" transparent="true" style-no-frame="true"/>
    <view class="COnOffButton" origin="100, 10" size="16, 16" control-tag="lamp" bitmap="lamp" height-of-one-image="16" min-value="0" max-value="1" default-value="0"/>
    <view class="COptionMenu" origin="100, 40" size="60, 20" control-tag="menu" font="~ NormalFont" font-color="~ WhiteCColor" back-color="~ GreyCColor" style-round-rect="true"/>
    <view class="CTextButton" origin="110, 70" size="80, 20" control-tag="write" title="Write Preset" font="~ NormalFontSmall" text-color="~ BlackCColor" text-color-highlighted="~ WhiteCColor" gradient="light" gradient-highlighted="dark" round-radius="2" kick-style="false"/>
    <view class="CTextLabel" origin="10, 70" size="75, 15" title="Gain" font="title" font-color="#ff8000" text-alignment="left" transparent="true" style-no-frame="true" tooltip="the input gain" mystery-attribute="42"/>
    <view class="CMysteryView" origin="0, 0" size="5, 5"/>
    <view class="CAnimKnob" origin="40, 10" size="16, 16" bitmap="missing" min-value="0" max-value="1"/>
  </template>
  <template name="Two" class="CViewContainer" origin="0, 0" size="200, 100" background-color="~ RedCColor">
    <view class="CAnimKnob" origin="50, 50" size="16, 16" control-tag="gain" bitmap="broken"/>
  </template>
</vstgui-ui-description>
)";
}

}  // namespace

// The static local is built on first use and lives for the rest of the program, so the returned
// reference stays valid.
const std::string& fixtureXml() {
    static const std::string xml = buildFixture();
    return xml;
}

// The result of parse is ignored, so a caller receives the description even if parsing fails.
SharedPointer<UIDescription> fixtureDescription() {
    auto description = owned(new UIDescription(fixtureXml().data(), fixtureXml().size()));
    description->parse();
    return description;
}

// Records tag, value and the editing flag in `changes`, and also adds a line to `calls`, so order
// can be checked against the edit callbacks.
void RecordingController::valueChanged(CControl* control) {
    changes.push_back({control->getTag(), control->getValue(), control->isEditing()});
    calls.push_back("valueChanged " + std::to_string(control->getTag()));
}

void RecordingController::controlBeginEdit(CControl* control) {
    calls.push_back("beginEdit " + std::to_string(control->getTag()));
}

void RecordingController::controlEndEdit(CControl* control) {
    calls.push_back("endEdit " + std::to_string(control->getTag()));
}

void RecordingController::controlTagWillChange(CControl* control) {
    calls.push_back("tagWillChange " + std::to_string(control->getTag()));
}

void RecordingController::controlTagDidChange(CControl* control) {
    // The range is logged as the control's maximum truncated to an int.
    calls.push_back("tagDidChange " + std::to_string(control->getTag()) + " range " +
                    std::to_string(static_cast<int>(control->getMax())));
}

int32_t RecordingController::getTagForName(UTF8StringPtr name, int32_t registeredTag) const {
    // The const_cast lets this const override still log. It returns registeredTag unchanged, so
    // names resolve exactly as the description registered them.
    const_cast<RecordingController*>(this)->calls.push_back(std::string("getTagForName ") + name);
    return registeredTag;
}

IControlListener* RecordingController::getControlListener(UTF8StringPtr name) {
    calls.push_back(std::string("getControlListener ") + name);
    // Returns itself, so every named listener in the description reports to this recorder.
    return this;
}

CView* RecordingController::createView(const UIAttributes& attributes, const IUIDescription*) {
    const std::string* className = attributes.getAttributeValue("class");
    calls.push_back("createView " + (className ? *className : std::string()));
    // Only the class name is logged, or an empty name if the attribute is absent. Returning
    // nullptr leaves the creation of the view to the description.
    return nullptr;
}

CView* RecordingController::verifyView(CView* view, const UIAttributes&, const IUIDescription*) {
    // Keeps every built view in build order and accepts each one unchanged.
    verified.push_back(view);
    return view;
}

IController* RecordingController::createSubController(UTF8StringPtr name, const IUIDescription*) {
    calls.push_back(std::string("createSubController ") + name);
    // No sub-controller is made, so "PageOne" only shows up in the log.
    return nullptr;
}

// The frame is 200 × 120 scaled by the zoom, and its transform scales content by the same factor,
// so content coordinates stay 200 × 120. The logs are cleared so tests see only their own actions;
// `verified` is kept.
FixtureFrame::FixtureFrame(double frameZoom, int32_t knobMode) : description(fixtureDescription()), zoom(frameZoom) {
    controller.knobMode = knobMode;
    CView* editor = description->createView("Editor", &controller);
    frame = new CFrame(CRect(0., 0., 200. * zoom, 120. * zoom), &controller);
    frame->setTransform(CGraphicsTransform().scale(zoom, zoom));
    frame->addView(editor);
    controller.calls.clear();
    controller.changes.clear();
}

// The frame is ended with close rather than delete.
FixtureFrame::~FixtureFrame() { frame->close(); }

namespace {

// Depth-first in child order: each control is tested before its own children, and the first match
// wins. Pages not yet built are not in the tree.
CControl* searchControl(const CViewContainer& container, int32_t tag, const std::function<bool(CControl*)>& accept) {
    for (uint32_t i = 0; i < container.getNbViews(); ++i) {
        CView* view = container.getView(i);
        if (auto* control = dynamic_cast<CControl*>(view); control && control->getTag() == tag && accept(control))
            return control;
        if (auto* inner = dynamic_cast<CViewContainer*>(view)) {
            if (CControl* found = searchControl(*inner, tag, accept)) return found;
        }
    }
    return nullptr;
}

}  // namespace

CControl* FixtureFrame::findControl(int32_t tag, const std::function<bool(CControl*)>& accept) const {
    return searchControl(*frame, tag, accept);
}

// Takes the centre of the view's rectangle and converts it with localToFrame.
CPoint FixtureFrame::centreOf(const CView* view) const {
    CPoint centre = view->getViewSize().getCenter();
    return view->localToFrame(centre);
}

// Scales both axes by the zoom: (108, 18) at 0.65 becomes (70.2, 11.7).
CPoint toWindow(const CPoint& content, double zoom) { return CPoint(content.x * zoom, content.y * zoom); }

void mouseDown(CFrame* frame, const CPoint& content, double zoom, int32_t buttons) {
    CPoint where = toWindow(content, zoom);
    frame->onMouseDown(where, CButtonState(buttons));
}

void mouseMove(CFrame* frame, const CPoint& content, double zoom, int32_t buttons) {
    CPoint where = toWindow(content, zoom);
    frame->onMouseMoved(where, CButtonState(buttons));
}

void mouseUp(CFrame* frame, const CPoint& content, double zoom, int32_t buttons) {
    CPoint where = toWindow(content, zoom);
    frame->onMouseUp(where, CButtonState(buttons));
}

void click(CFrame* frame, const CPoint& content, double zoom, int32_t buttons) {
    mouseDown(frame, content, zoom, buttons);
    // The release clears kDoubleClick, so a double-click press ends with a plain button-up.
    mouseUp(frame, content, zoom, buttons & ~kDoubleClick);
}

void typeText(CFrame* frame, const std::string& text) {
    for (const char c : text) {
        VstKeyCode key;
        // One key-down per byte and no key-up, so a multi-byte UTF-8 character arrives as several
        // events.
        key.character = static_cast<unsigned char>(c);
        frame->onKeyDown(key);
    }
}

void pressKey(CFrame* frame, uint8_t virtualKey) {
    VstKeyCode key;
    key.virt = virtualKey;
    frame->onKeyDown(key);
}

bool ManualRunLoop::registerEventHandler(int fd, X11::IEventHandler* handler) {
    // The map is keyed by handler, so registering again replaces the descriptor instead of adding
    // a second entry.
    handlers[handler] = fd;
    return true;
}

// Returns true only when the handler was registered.
bool ManualRunLoop::unregisterEventHandler(X11::IEventHandler* handler) { return handlers.erase(handler) == 1; }

bool ManualRunLoop::registerTimer(uint64_t intervalMs, X11::ITimerHandler* handler) {
    timers[handler] = intervalMs;
    return true;
}

bool ManualRunLoop::unregisterTimer(X11::ITimerHandler* handler) { return timers.erase(handler) == 1; }

// Copies the handlers before calling any of them, so a callback that registers or unregisters
// timers does not disturb the loop over the map. The count is the number copied.
int ManualRunLoop::fireTimers() {
    std::vector<X11::ITimerHandler*> due;
    for (const auto& timer : timers) due.push_back(timer.first);
    for (X11::ITimerHandler* handler : due) handler->onTimer();
    return static_cast<int>(due.size());
}

// The shared pointer owns the loop, and init makes it current until the destructor calls exit.
ScopedRunLoop::ScopedRunLoop() : loop(owned(new ManualRunLoop)) { X11::RunLoop::init(loop); }

ScopedRunLoop::~ScopedRunLoop() { X11::RunLoop::exit(); }

}  // namespace UiTest
