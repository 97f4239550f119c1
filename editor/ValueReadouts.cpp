/*
 * Decides when the editor's value bubble shows and hides, driven by edit, pointer and timer events
 * from the editor. attach puts one CValueReadout into the frame, and detach clears it along with
 * all tracking state. An edit shows the bubble at once and holds it there. tick counts down both
 * the linger after an edit and the hover delay, and neither count runs while a control is being
 * edited. A hoverTicks of -1 blocks a new hover bubble until pointerEntered resets it.
 */
#include "editor/ValueReadouts.h"

#include "ui/ShortenedLabel.h"

namespace VSTGUI {

ValueReadouts::ValueReadouts(TextOf text) : textOf(std::move(text)) {}

void ValueReadouts::attach(CFrame& frame) {
    // Detaching first removes a bubble left in an earlier frame and clears any hovered or editing
    // pointers into that frame.
    detach();
    readout = owned(new CValueReadout());
    // The frame holds its own reference; ours lets the bubble be asked after it left.
    readout->remember();
    frame.addView(readout);
}

void ValueReadouts::detach() {
    hovered = nullptr;
    editing = nullptr;
    lingerTicks = 0;
    if (readout) {
        if (CViewContainer* parent = readout->getParentView()) parent->removeView(readout);
        readout = nullptr;
    }
}

bool ValueReadouts::showsValue(const CView* view) {
    // A label gets a bubble only while it is drawn shortened; a label shown in full needs none.
    if (const auto* label = dynamic_cast<const CShortenedLabel*>(view)) return label->isShortened();
    return dynamic_cast<const CAnimKnob*>(view) != nullptr;
}

void ValueReadouts::show(const CControl& control) {
    if (!readout) return;
    // A label drawn shortened shows its whole text.
    if (const auto* label = dynamic_cast<const CShortenedLabel*>(&control)) readout->showFor(control, label->getText());
    else readout->showFor(control, textOf(control));
}

void ValueReadouts::showNote(const CControl& control, const std::string& text) {
    if (!readout) return;
    readout->showFor(control, text);
    lingerTicks = kLingerTicks;
}

void ValueReadouts::hide() {
    lingerTicks = 0;
    if (readout) readout->hide();
}

void ValueReadouts::editBegan(CControl& control) {
    if (!showsValue(&control)) return;
    editing = &control;
    lingerTicks = 0;
    hoverTicks = -1;  // pressed: no hover bubble until the pointer comes back
    show(control);
}

void ValueReadouts::valueChanged(CControl& control) {
    // Only the bubble aimed at this control is updated; a bubble for another control is left
    // alone.
    if (readout && readout->getTarget() == &control) readout->setText(textOf(control));
}

void ValueReadouts::valueShown(const CControl& control) {
    if (readout && readout->getTarget() == &control) readout->setText(textOf(control));
}

void ValueReadouts::editEnded(CControl& control, bool pointerHeld) {
    if (editing != &control) return;
    editing = nullptr;
    // A drag's bubble goes at once; a wheel or click edit keeps it for kLingerTicks, which is 20
    // ticks or 1 s at the 50 ms timer.
    if (pointerHeld) hide();
    else lingerTicks = kLingerTicks;
}

void ValueReadouts::pointerEntered(CView* view) {
    if (!showsValue(view)) return;
    hovered = view;
    // Restarting at 0 means the bubble shows kHoverTicks ticks later, which is 10 ticks or 0.5 s.
    hoverTicks = 0;
}

void ValueReadouts::pointerExited(CView* view) {
    if (view != hovered) return;
    hovered = nullptr;
    // While an edit is held, the bubble stays even after the pointer leaves.
    if (readout && readout->getTarget() == view && editing == nullptr) hide();
}

void ValueReadouts::viewRemoved(CView* view) {
    if (view == hovered) hovered = nullptr;
    if (view == editing) editing = nullptr;
    if (readout && readout->getTarget() == view) hide();
}

void ValueReadouts::tick() {
    if (readout == nullptr || editing) return;
    // A running linger takes this tick. When it reaches zero, the tick returns without advancing
    // the hover count.
    if (lingerTicks > 0 && --lingerTicks == 0) {
        // A bubble that lingered under the resting pointer stays as its hover bubble.
        if (readout->getTarget() != hovered) readout->hide();
        return;
    }
    // Example: pointerEntered sets 0, ten ticks bring the count to 10, and the bubble shows. The
    // -1 then stops it from showing again until the pointer re-enters.
    if (hovered && hoverTicks >= 0 && ++hoverTicks >= kHoverTicks) {
        hoverTicks = -1;
        if (auto* control = dynamic_cast<const CControl*>(hovered)) show(*control);
    }
}

}  // namespace VSTGUI
