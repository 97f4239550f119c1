/*
 * Shows one page at a time from a list of template names, building the page from the description
 * when needed and replacing the page shown before. When attached, it searches the whole frame for
 * a control carrying the switch tag, listens to it and maps the control's normalised value to a
 * page index. Without such a control it shows the current index, or page 0 if none was chosen yet.
 * The listener is unregistered before each new search, on removal and in the destructor, so it is
 * registered with at most one control.
 */
#include "ui/ViewSwitchContainer.h"

#include "ui/Control.h"
#include "ui/Frame.h"
#include "ui/UIDescription.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {
namespace {

// Searches depth-first through the children in order, and the first match wins. skip is passed
// over together with everything inside it, because the continue comes before the search into
// nested containers.
CControl* findControl(const CViewContainer& container, int32_t tag, const CView* skip) {
    for (uint32_t i = 0; i < container.getNbViews(); ++i) {
        CView* view = container.getView(i);
        if (view == skip) continue;
        if (auto* control = dynamic_cast<CControl*>(view); control && control->getTag() == tag) return control;
        if (auto* inner = dynamic_cast<CViewContainer*>(view)) {
            if (CControl* found = findControl(*inner, tag, skip)) return found;
        }
    }
    return nullptr;
}

}  // namespace

UIViewSwitchContainer::UIViewSwitchContainer(const CRect& size) : CViewContainer(size) {}

UIViewSwitchContainer::~UIViewSwitchContainer() { releaseSwitchControl(); }

void UIViewSwitchContainer::setDescription(UIDescription* newDescription, IController* newController) {
    description = newDescription;
    controller = newController;
}

void UIViewSwitchContainer::setCurrentViewIndex(int32_t index) {
    if (templateNames.empty()) return;
    // With 5 templates, index 9 becomes 4 and -3 becomes 0.
    index = std::clamp(index, 0, static_cast<int32_t>(templateNames.size()) - 1);
    // The same index returns early only when a page is present. If there is no page, for example
    // on the first call or after building failed, the page is built again.
    if (index == currentIndex && getNbViews() > 0) return;
    // Holds a reference to itself for the rest of the call, so the object stays alive even if
    // removing or building pages lets go of other references.
    SharedPointer<UIViewSwitchContainer> keepAlive(this);
    removeAll();
    // Updated even when no page can be built, so the container then shows nothing at this index.
    currentIndex = index;
    if (description) {
        if (CView* page = description->createView(templateNames[static_cast<size_t>(index)].c_str(), controller))
            addView(page);
    }
    invalid();
}

void UIViewSwitchContainer::followControl(const CControl& control) {
    if (templateNames.empty()) return;
    // With 4 templates, steps is 3; a normalised value of 0.5 gives 1.5, which lround turns into
    // page 2.
    const float steps = static_cast<float>(templateNames.size() - 1);
    setCurrentViewIndex(static_cast<int32_t>(std::lround(control.getValueNormalized() * steps)));
}

CControl* UIViewSwitchContainer::findSwitchControl() const {
    const CFrame* frame = getFrame();
    // A tag of -1 means no switch control.
    if (frame == nullptr || switchControlTag == -1) return nullptr;
    return findControl(*frame, switchControlTag, this);
}

void UIViewSwitchContainer::releaseSwitchControl() {
    if (switchControl) switchControl->unregisterControlListener(&listener);
    switchControl = nullptr;
}

bool UIViewSwitchContainer::attached(CView* parent) {
    if (!CViewContainer::attached(parent)) return false;
    // Releasing first keeps a repeated attach from leaving the listener registered on an earlier
    // control.
    releaseSwitchControl();
    switchControl = findSwitchControl();
    if (switchControl) {
        switchControl->registerControlListener(&listener);
        followControl(*switchControl);
    } else setCurrentViewIndex(currentIndex < 0 ? 0 : currentIndex);
    return true;
}

bool UIViewSwitchContainer::removed(CView* parent) {
    releaseSwitchControl();
    return CViewContainer::removed(parent);
}

}  // namespace VSTGUI
