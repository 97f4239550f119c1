// Creates views from their "class" attribute and applies description attributes to them.
#pragma once

#include "ui/UIAttributes.h"

namespace VSTGUI {

class CView;
class IUIDescription;

namespace ViewCreator {

/// A new view of the element's "class" ("CViewContainer", "CAnimKnob", "CTextLabel", "CTextEdit",
/// "COnOffButton", "COptionMenu", "CSegmentButton", "CTextButton", "UIViewSwitchContainer",
/// "CView"); null for any other class.
CView* create(const UIAttributes& attributes, const IUIDescription* description);
/// Applies every attribute the view's kind understands; others are ignored. Tags are not
/// applied here (the description sets them last).
void apply(CView* view, const UIAttributes& attributes, const IUIDescription* description);

}  // namespace ViewCreator
}  // namespace VSTGUI
