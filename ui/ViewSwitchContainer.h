// A container that shows one of several templates, following a control's value.
#pragma once

#include "ui/IController.h"
#include "ui/ViewContainer.h"

#include <string>
#include <vector>

namespace VSTGUI {

class CControl;
class UIDescription;

/// Builds only the page shown. Switching removes the old page's views (the frame's observers
/// hear onViewRemoved for each) and builds the new page from its template. The switch is
/// instant: the animation time is kept but not animated.
class UIViewSwitchContainer : public CViewContainer {
public:
    explicit UIViewSwitchContainer(const CRect& size);
    ~UIViewSwitchContainer() override;

    /// Where pages come from, and the controller they are built with (not owned).
    void setDescription(UIDescription* description, IController* controller);
    void setTemplateNames(const std::vector<std::string>& names) { templateNames = names; }
    const std::vector<std::string>& getTemplateNames() const { return templateNames; }
    /// The tag of the control whose value selects the page (found in the frame once attached).
    void setSwitchControlTag(int32_t tag) { switchControlTag = tag; }
    int32_t getSwitchControlTag() const { return switchControlTag; }
    void setAnimationTime(uint32_t ms) { animationTime = ms; }
    uint32_t getAnimationTime() const { return animationTime; }

    /// Shows page `index` (clamped to the templates), building it anew if it changes.
    void setCurrentViewIndex(int32_t index);
    int32_t getCurrentViewIndex() const { return currentIndex; }

    bool attached(CView* parent) override;
    bool removed(CView* parent) override;

private:
    class SwitchListener : public IControlListener {
    public:
        explicit SwitchListener(UIViewSwitchContainer& c) : container(c) {}
        void valueChanged(CControl* control) override { container.followControl(*control); }

    private:
        UIViewSwitchContainer& container;
    };

    void followControl(const CControl& control);
    CControl* findSwitchControl() const;
    void releaseSwitchControl();

    SharedPointer<UIDescription> description;
    IController* controller{nullptr};
    std::vector<std::string> templateNames;
    int32_t switchControlTag{-1};
    uint32_t animationTime{0};
    int32_t currentIndex{-1};
    SwitchListener listener{*this};
    SharedPointer<CControl> switchControl;
};

}  // namespace VSTGUI
