// The root view: lives in a host window (or off-screen), scales its content and routes input.
#pragma once

#include "ui/FrameInterfaces.h"
#include "ui/ViewContainer.h"

#include <memory>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CVSTGUITimer;
class IPlatformFrame;

enum class PlatformType { kHWND, kX11EmbedWindowID, kDefaultNative = kX11EmbedWindowID };

/// Platform-specific settings for CFrame::open (see X11::FrameConfig).
class IPlatformFrameConfig {
public:
    virtual ~IPlatformFrameConfig() = default;
};

/// Its size is in window pixels; its children live in content coordinates, which the
/// transform (the zoom) maps to window pixels for drawing and back for input. A fractional size
/// shows as its whole pixels (the fraction is cut off), the rule VST3 views size their windows by.
class CFrame : public CViewContainer {
public:
    CFrame(const CRect& size, VSTGUIEditorInterface* editor);
    ~CFrame() override;

    /// Opens a child window of `parent` (an X11 window id) that shows the frame.
    bool open(void* parent, PlatformType type = PlatformType::kDefaultNative, IPlatformFrameConfig* config = nullptr);
    /// Removes every view, closes the window and drops the creator's reference.
    void close();
    bool isOpen() const { return platform != nullptr; }
    VSTGUIEditorInterface* getEditor() const { return editor; }
    /// The editor's knob mode, or circular without an editor.
    int32_t getKnobMode() const;

    // geometry
    /// Sets the size in window pixels (fractions allowed).
    bool setSize(CCoord width, CCoord height);
    void setViewSize(const CRect& rect, bool invalid = true) override;
    /// Sets the content-to-window transform; a uniform scale is the zoom.
    void setTransform(const CGraphicsTransform& transform);
    const CGraphicsTransform& getTransform() const { return transform; }

    // observers and hooks
    void registerMouseObserver(IMouseObserver* observer);
    void unregisterMouseObserver(IMouseObserver* observer);
    void registerKeyboardHook(IKeyboardHook* hook);
    void unregisterKeyboardHook(IKeyboardHook* hook);
    void registerViewAddedRemovedObserver(IViewAddedRemovedObserver* observer);
    void unregisterViewAddedRemovedObserver(IViewAddedRemovedObserver* observer);
    /// Shows a view's tooltip text after the mouse rests on it for `delayTimeInMs`.
    void enableTooltips(bool state, uint32_t delayTimeInMs = 1000);

    // focus and modal view
    CView* getFocusView() const { return focusView; }
    /// Moves the keyboard focus (the old view loses it first); null clears it. The window takes
    /// the window system's keyboard focus only while the focus view wants typed text, and gives
    /// it back when that ends.
    void setFocusView(CView* view);
    /// The window system took the keyboard focus away: a view that was being typed into ends.
    void onKeyboardFocusLost();
    CView* getModalView() const { return modalView; }
    /// Shows a view above all others that takes every input until replaced or cleared (null).
    void setModalView(CView* view);

    // input in window pixels (the platform and tests call these)
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    /// The pointer left the window.
    void onMouseExited();
    /// True from a press that a view took until its release has been handled (a drag, a click).
    bool isPointerHeld() const { return pointerHeld; }
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    int32_t onKeyUp(VstKeyCode& keyCode) override;

    // drawing
    /// Draws the part of the window inside `updateRect` (window pixels).
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    /// Marks the whole window for redrawing.
    void invalid() override;
    /// Takes a rectangle in content coordinates and records it, in window pixels, for redrawing.
    void invalidRect(const CRect& rect) override;
    /// Redraws the recorded rectangles, if any, and shows them in the window.
    void idle();
    /// The rectangles (window pixels) waiting for the next redraw.
    const std::vector<CRect>& getDirtyRects() const { return dirtyRects; }
    /// Renders the whole frame into a new bitmap of its size in window pixels.
    SharedPointer<CBitmap> renderOffscreen();
    /// Renders the whole frame and writes it as a PNG file.
    bool saveAsPNG(const std::string& path);

    // called by views and the platform
    void onViewAdded(CView* view);
    void onViewRemoved(CView* view);
    /// The window showed garbage in `rect` (window pixels): show the backing store there.
    void onExpose(const CRect& rect);

private:
    void updateMouseOver(const CPoint& content);
    void showTooltip();
    void hideTooltip();
    void drawTooltip(CDrawContext* context);
    CPoint toContent(const CPoint& where) const;
    CRect windowBounds() const;
    void addDirtyRect(CRect windowRect);

    VSTGUIEditorInterface* editor;
    CGraphicsTransform transform;
    std::unique_ptr<IPlatformFrame> platform;
    bool runLoopInitialised{false};

    std::vector<IMouseObserver*> mouseObservers;
    std::vector<IKeyboardHook*> keyboardHooks;
    std::vector<IViewAddedRemovedObserver*> viewObservers;

    CView* focusView{nullptr};
    CView* modalView{nullptr};
    CView* mouseOverView{nullptr};
    bool pointerHeld{false};

    // tooltips
    bool tooltipsEnabled{false};
    uint32_t tooltipDelay{1000};
    SharedPointer<CVSTGUITimer> tooltipTimer;
    std::string tooltipText;
    CRect tooltipRect;
    CPoint lastMouse;

    // painting
    std::vector<CRect> dirtyRects;
    cairo_surface_t* backingStore{nullptr};
};

}  // namespace VSTGUI
