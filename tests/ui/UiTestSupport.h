// Fixtures shared by the toolkit tests: a small description, a recording controller,
// a run loop the test drives by hand, and synthetic input in window pixels.
#pragma once

#include "ui/VSTGUI.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace UiTest {

using namespace VSTGUI;

/// Frames of the fixture's knob strip: frame i is filled with stripColor (i).
constexpr int32_t kStripFrames = 8;
CColor stripColor(int32_t frame);
/// The fixture lamp: off blue, on green.
constexpr CColor kLampOff{0, 0, 255, 255};
constexpr CColor kLampOn{0, 255, 0, 255};

/// A PNG of the given size painted by `painter`, as base64.
std::string pngBase64(int width, int height, const std::function<void(cairo_t*)>& painter);
/// The fixture: a 200 × 120 "Editor" with a page area (pages "One", "Two") and page buttons.
const std::string& fixtureXml();
/// The fixture, parsed.
SharedPointer<UIDescription> fixtureDescription();

/// Records every callback it gets and listens to every control it builds.
class RecordingController : public IController, public VSTGUIEditorInterface {
public:
    struct Change {
        int32_t tag;
        float value;
        bool editing;
    };

    void valueChanged(CControl* control) override;
    void controlBeginEdit(CControl* control) override;
    void controlEndEdit(CControl* control) override;
    void controlTagWillChange(CControl* control) override;
    void controlTagDidChange(CControl* control) override;
    int32_t getTagForName(UTF8StringPtr name, int32_t registeredTag) const override;
    IControlListener* getControlListener(UTF8StringPtr name) override;
    CView* createView(const UIAttributes& attributes, const IUIDescription* description) override;
    CView* verifyView(CView* view, const UIAttributes& attributes, const IUIDescription* description) override;
    IController* createSubController(UTF8StringPtr name, const IUIDescription* description) override;
    int32_t getKnobMode() const override { return knobMode; }

    int32_t knobMode{kLinearMode};
    std::vector<std::string> calls;
    std::vector<Change> changes;
    std::vector<CView*> verified;
};

/// The fixture's "Editor" in a frame at a zoom, with the recording controller as its editor.
struct FixtureFrame {
    explicit FixtureFrame(double zoom = 1., int32_t knobMode = kLinearMode);
    ~FixtureFrame();

    /// The first control of type T with that tag in the frame (pages built so far).
    template <typename T = CControl>
    T* find(int32_t tag) const {
        return dynamic_cast<T*>(findControl(tag, [](CControl* c) { return dynamic_cast<T*>(c) != nullptr; }));
    }
    CControl* findControl(int32_t tag, const std::function<bool(CControl*)>& accept) const;
    /// Content coordinates of a view's centre.
    CPoint centreOf(const CView* view) const;

    SharedPointer<UIDescription> description;
    RecordingController controller;
    CFrame* frame{nullptr};
    double zoom;
};

/// Synthetic input at content coordinates, converted to window pixels with the zoom.
CPoint toWindow(const CPoint& content, double zoom);
void mouseDown(CFrame* frame, const CPoint& content, double zoom, int32_t buttons = kLButton);
void mouseMove(CFrame* frame, const CPoint& content, double zoom, int32_t buttons = kLButton);
void mouseUp(CFrame* frame, const CPoint& content, double zoom, int32_t buttons = kLButton);
void click(CFrame* frame, const CPoint& content, double zoom, int32_t buttons = kLButton);
void typeText(CFrame* frame, const std::string& text);
void pressKey(CFrame* frame, uint8_t virtualKey);

/// A run loop the test drives: it records registrations and fires timers on request.
class ManualRunLoop : public ReferenceCounted<X11::IRunLoop> {
public:
    bool registerEventHandler(int fd, X11::IEventHandler* handler) override;
    bool unregisterEventHandler(X11::IEventHandler* handler) override;
    bool registerTimer(uint64_t intervalMs, X11::ITimerHandler* handler) override;
    bool unregisterTimer(X11::ITimerHandler* handler) override;
    /// Fires every registered timer once; returns how many fired.
    int fireTimers();

    std::map<X11::ITimerHandler*, uint64_t> timers;
    std::map<X11::IEventHandler*, int> handlers;
};

/// Makes a manual run loop current for the lifetime of the object.
struct ScopedRunLoop {
    ScopedRunLoop();
    ~ScopedRunLoop();
    SharedPointer<ManualRunLoop> loop;
};

}  // namespace UiTest
