// When the editor shows a knob's value in a bubble beside it: while it is dragged, for a moment
// after the wheel turned it, and after the pointer rested on it; and the whole text of a label drawn
// shortened, after the pointer rested on it (user-interface thread).
#pragma once

#include "ui/VSTGUI.h"

#include <functional>
#include <string>

namespace VSTGUI {

class ValueReadouts {
public:
    /// The text a control's bubble shows (the parameter's value as the host shows it).
    using TextOf = std::function<std::string(const CControl&)>;
    /// Ticks of the editor's 50 ms timer the pointer must rest on a knob before its value shows.
    static constexpr int kHoverTicks = 10;
    /// Ticks a value set by the wheel (or a reset click) stays on screen after the last change.
    static constexpr int kLingerTicks = 20;

    explicit ValueReadouts(TextOf textOf);

    /// Puts the bubble into a newly built frame, above every view; detach before the frame closes.
    void attach(CFrame& frame);
    void detach();
    /// The bubble while attached, else null.
    const CValueReadout* bubble() const { return readout.get(); }

    /// True for the views that get a bubble: knobs, and labels drawn shortened (the bubble holds their
    /// whole text).
    static bool showsValue(const CView* view);

    // what the editor hears
    void editBegan(CControl& control);
    void valueChanged(CControl& control);
    /// `pointerHeld`: the edit was a drag, whose bubble goes at once; others linger.
    void editEnded(CControl& control, bool pointerHeld);
    void pointerEntered(CView* view);
    void pointerExited(CView* view);
    /// A view left the frame (a page switch): its bubble goes.
    void viewRemoved(CView* view);
    /// A note for the user beside `control` (e.g. why a button did nothing), gone a moment later.
    void showNote(const CControl& control, const std::string& text);
    /// The host or a preset changed a value: a bubble showing it follows.
    void valueShown(const CControl& control);
    /// One tick of the editor's timer.
    void tick();

private:
    void show(const CControl& control);
    void hide();

    TextOf textOf;
    SharedPointer<CValueReadout> readout;
    /// The knob under the pointer and the ticks it has rested there; -1 once shown or pressed.
    const CView* hovered{nullptr};
    int hoverTicks{0};
    /// Ticks left before a lingering bubble goes; 0 while none lingers.
    int lingerTicks{0};
    /// The control being dragged or turned, whose bubble stays while it is held.
    const CControl* editing{nullptr};
};

}  // namespace VSTGUI
