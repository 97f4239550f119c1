/*
 * Builds views from a description element, then fills in their properties. create picks a concrete
 * class from the "class" attribute and constructs it with an empty rectangle. apply runs appliers
 * chosen by dynamic_cast, starting with the base view, so a view gets the view, container,
 * switch-container, control and more specific settings that its type qualifies for. Every
 * attribute goes through Reader, whose helpers call the setter only when the attribute is present
 * and resolves. A missing or unresolvable attribute leaves the view's current value as it is.
 */
#include "ui/ViewCreator.h"

#include "ui/AnimKnob.h"
#include "ui/OnOffButton.h"
#include "ui/OptionMenu.h"
#include "ui/SegmentButton.h"
#include "ui/TextButton.h"
#include "ui/TextEdit.h"
#include "ui/UIDescription.h"
#include "ui/ViewSwitchContainer.h"

#include <cmath>
#include <functional>

namespace VSTGUI {
namespace ViewCreator {
namespace {

/// Typed access to one element's attributes through the description's lookups.
class Reader {
public:
    // Holds references only, so the Reader must not outlive the attributes it reads. The
    // description may be null; then every lookup of a named colour, font, gradient, bitmap or tag
    // does nothing.
    Reader(const UIAttributes& a, const IUIDescription* d) : attributes(a), description(d) {}

    // The callback runs only when the attribute exists, a description is set and that description
    // resolves the name to a colour; in any other case the setter is skipped.
    void color(const char* name, const std::function<void(const CColor&)>& use) const {
        CColor c;
        if (const std::string* text = attributes.getAttributeValue(name);
            text && description && description->getColor(text->c_str(), c))
            use(c);
    }
    // Skips the setter as well when the description knows no font of that name and returns null.
    void font(const char* name, const std::function<void(CFontDesc*)>& use) const {
        if (const std::string* text = attributes.getAttributeValue(name); text && description) {
            if (CFontDesc* f = description->getFont(text->c_str())) use(f);
        }
    }
    void gradient(const char* name, const std::function<void(CGradient*)>& use) const {
        if (const std::string* text = attributes.getAttributeValue(name); text && description) {
            if (CGradient* g = description->getGradient(text->c_str())) use(g);
        }
    }
    // The value is used only when getDoubleAttribute succeeds, so it is never read uninitialised.
    void number(const char* name, const std::function<void(double)>& use) const {
        double value;
        if (attributes.getDoubleAttribute(name, value)) use(value);
    }
    void flag(const char* name, const std::function<void(bool)>& use) const {
        bool value;
        if (attributes.getBooleanAttribute(name, value)) use(value);
    }
    void text(const char* name, const std::function<void(const std::string&)>& use) const {
        if (const std::string* value = attributes.getAttributeValue(name)) use(*value);
    }
    // Only the exact lowercase words "left", "center" and "right" are understood; any other text
    // leaves the alignment unchanged.
    void alignment(const char* name, const std::function<void(CHoriTxtAlign)>& use) const {
        if (const std::string* value = attributes.getAttributeValue(name)) {
            if (*value == "left") use(kLeftText);
            else if (*value == "center") use(kCenterText);
            else if (*value == "right") use(kRightText);
        }
    }
    // Unlike the other helpers, this returns its result. The result is null when the attribute is
    // missing, when there is no description, or when the description has no bitmap of that name.
    CBitmap* bitmap(const char* name) const {
        const std::string* value = attributes.getAttributeValue(name);
        return value && description ? description->getBitmap(value->c_str()) : nullptr;
    }

    const UIAttributes& attributes;
    const IUIDescription* description;
};

// Starts from the current rectangle so an element that gives only an origin or only a size keeps
// the other part. For example, current (0,0,100,50) with only origin "10,20" becomes
// (10,20,110,70).
void applyView(CView& view, const Reader& r) {
    CPoint origin = view.getViewSize().getTopLeft();
    CPoint size = view.getViewSize().getSize();
    r.attributes.getPointAttribute("origin", origin);
    r.attributes.getPointAttribute("size", size);
    // Passing false sets the size without asking for a redraw.
    view.setViewSize(CRect(origin, size), false);
    r.flag("transparent", [&](bool v) { view.setTransparency(v); });
    r.text("tooltip", [&](const std::string& v) { view.setTooltipText(v.c_str()); });
    if (CBitmap* bitmap = r.bitmap("bitmap")) view.setBackground(bitmap);
}

void applyControl(CControl& control, const Reader& r) {
    // Description numbers are doubles and are narrowed to float. The range is set before the
    // default value.
    r.number("min-value", [&](double v) { control.setMin(static_cast<float>(v)); });
    r.number("max-value", [&](double v) { control.setMax(static_cast<float>(v)); });
    r.number("default-value", [&](double v) { control.setDefaultValue(static_cast<float>(v)); });
    r.number("wheel-inc-value", [&](double v) { control.setWheelInc(static_cast<float>(v)); });
    // Sets the current value again now that the range may have changed, so the setter's handling
    // of the new range applies to it.
    control.setValue(control.getValue());
}

void applyKnob(CAnimKnob& knob, const Reader& r) {
    // The description gives angles in degrees and the knob takes radians; for example, 270 degrees
    // becomes about 4.712.
    constexpr double kRadiansPerDegree = M_PI / 180.;
    r.number("height-of-one-image", [&](double v) { knob.setHeightOfOneImage(v); });
    // The cast truncates toward zero, so 12.7 gives 12 sub-pixmaps.
    r.number("sub-pixmaps", [&](double v) { knob.setNumSubPixmaps(static_cast<int32_t>(v)); });
    r.number("angle-start", [&](double v) { knob.setStartAngle(static_cast<float>(v * kRadiansPerDegree)); });
    r.number("angle-range", [&](double v) { knob.setRangeAngle(static_cast<float>(v * kRadiansPerDegree)); });
    r.number("zoom-factor", [&](double v) { knob.setZoomFactor(static_cast<float>(v)); });
    r.flag("inverse-bitmap", [&](bool v) { knob.setInverseBitmap(v); });
}

void applyParamDisplay(CParamDisplay& display, const Reader& r) {
    r.font("font", [&](CFontDesc* f) { display.setFont(f); });
    r.color("font-color", [&](const CColor& c) { display.setFontColor(c); });
    r.color("back-color", [&](const CColor& c) { display.setBackColor(c); });
    r.color("frame-color", [&](const CColor& c) { display.setFrameColor(c); });
    r.color("shadow-color", [&](const CColor& c) { display.setShadowColor(c); });
    r.alignment("text-alignment", [&](CHoriTxtAlign a) { display.setHoriAlign(a); });
    r.number("round-rect-radius", [&](double v) { display.setRoundRectRadius(v); });
    r.number("frame-width", [&](double v) { display.setFrameWidth(v); });
    // The cast to uint8_t drops any fraction.
    r.number("value-precision", [&](double v) { display.setPrecision(static_cast<uint8_t>(v)); });
    CPoint inset;
    if (r.attributes.getPointAttribute("text-inset", inset)) display.setTextInset(inset);
    // Each flag attribute sets or clears one style bit. A flag that is absent leaves its bit
    // untouched.
    static const std::pair<const char*, int32_t> styles[] = {
        {"style-no-frame", kNoFrame},       {"style-no-text", kNoTextStyle},       {"style-no-draw", kNoDrawStyle},
        {"style-shadow-text", kShadowText}, {"style-round-rect", kRoundRectStyle},
    };
    // Starts from the current style so unmentioned bits survive, and writes the result back once.
    // For example, a style holding kNoFrame, with "style-no-frame" false and "style-shadow-text"
    // true, ends as kShadowText alone.
    int32_t style = display.getStyle();
    for (const auto& [name, bit] : styles)
        r.flag(name, [&, bit = bit](bool on) { style = on ? (style | bit) : (style & ~bit); });
    display.setStyle(style);
    // Only displays that are a CTextLabel, or derive from it, take the "title" attribute.
    if (auto* label = dynamic_cast<CTextLabel*>(&display))
        r.text("title", [&](const std::string& v) { label->setText(v); });
}

void applySegmentButton(CSegmentButton& button, const Reader& r) {
    // splitCommaList turns the comma-separated text into the list of segment names.
    r.text("segment-names", [&](const std::string& v) { button.setSegmentNames(splitCommaList(v)); });
    r.text("style", [&](const std::string& v) {
        // Any style text other than "vertical", including an empty one, selects horizontal.
        button.setStyle(v == "vertical" ? CSegmentButton::Style::kVertical : CSegmentButton::Style::kHorizontal);
    });
    r.font("font", [&](CFontDesc* f) { button.setFont(f); });
    r.alignment("text-alignment", [&](CHoriTxtAlign a) { button.setTextAlignment(a); });
    r.color("text-color", [&](const CColor& c) { button.setTextColor(c); });
    r.color("text-color-highlighted", [&](const CColor& c) { button.setTextColorHighlighted(c); });
    r.color("frame-color", [&](const CColor& c) { button.setFrameColor(c); });
    r.number("frame-width", [&](double v) { button.setFrameWidth(v); });
    r.number("round-radius", [&](double v) { button.setRoundRadius(v); });
    r.gradient("gradient", [&](CGradient* g) { button.setGradient(g); });
    r.gradient("gradient-highlighted", [&](CGradient* g) { button.setGradientHighlighted(g); });
}

void applyTextButton(CTextButton& button, const Reader& r) {
    r.text("title", [&](const std::string& v) { button.setTitle(v); });
    r.font("font", [&](CFontDesc* f) { button.setFont(f); });
    r.alignment("text-alignment", [&](CHoriTxtAlign a) { button.setTextAlignment(a); });
    r.color("text-color", [&](const CColor& c) { button.setTextColor(c); });
    r.color("text-color-highlighted", [&](const CColor& c) { button.setTextColorHighlighted(c); });
    r.color("frame-color", [&](const CColor& c) { button.setFrameColor(c); });
    r.color("frame-color-highlighted", [&](const CColor& c) { button.setFrameColorHighlighted(c); });
    r.number("frame-width", [&](double v) { button.setFrameWidth(v); });
    r.number("round-radius", [&](double v) { button.setRoundRadius(v); });
    r.gradient("gradient", [&](CGradient* g) { button.setGradient(g); });
    r.gradient("gradient-highlighted", [&](CGradient* g) { button.setGradientHighlighted(g); });
}

void applySwitchContainer(UIViewSwitchContainer& container, const Reader& r) {
    r.text("template-names", [&](const std::string& v) { container.setTemplateNames(splitCommaList(v)); });
    r.text("template-switch-control", [&](const std::string& v) {
        // The attribute holds a control name, which the description turns into a tag. Without a
        // description the tag stays unchanged.
        if (r.description) container.setSwitchControlTag(r.description->getTagForName(v.c_str()));
    });
    // The cast to uint32_t drops the fraction of the milliseconds.
    r.number("animation-time", [&](double v) { container.setAnimationTime(static_cast<uint32_t>(v)); });
}

}  // namespace

// Reads only "class", which is compared exactly and case-sensitively. A missing or unknown class
// gives null. The description argument is not used here, and the caller gets the newly allocated
// view.
CView* create(const UIAttributes& attributes, const IUIDescription*) {
    const std::string* className = attributes.getAttributeValue("class");
    if (className == nullptr) return nullptr;
    const std::string& c = *className;
    // Every view starts with an empty rectangle; its real geometry comes later from apply's
    // "origin" and "size".
    const CRect none;
    if (c == "CViewContainer") return new CViewContainer(none);
    if (c == "UIViewSwitchContainer") return new UIViewSwitchContainer(none);
    if (c == "CAnimKnob") return new CAnimKnob(none);
    if (c == "CTextLabel") return new CTextLabel(none);
    if (c == "CTextEdit") return new CTextEdit(none);
    if (c == "COnOffButton") return new COnOffButton(none);
    if (c == "COptionMenu") return new COptionMenu(none);
    if (c == "CSegmentButton") return new CSegmentButton(none);
    if (c == "CTextButton") return new CTextButton(none);
    if (c == "CView") return new CView(none);
    return nullptr;
}

// view must not be null, since it is dereferenced at once. Each cast is tested on its own rather
// than as an else-if chain, so a view that matches several types gets every matching applier, in
// this order.
void apply(CView* view, const UIAttributes& attributes, const IUIDescription* description) {
    const Reader r(attributes, description);
    applyView(*view, r);
    // Runs before the control check because containers are not controls and would otherwise never
    // get a background colour.
    if (auto* container = dynamic_cast<CViewContainer*>(view))
        r.color("background-color", [&](const CColor& c) { container->setBackgroundColor(c); });
    if (auto* switchContainer = dynamic_cast<UIViewSwitchContainer*>(view)) applySwitchContainer(*switchContainer, r);
    auto* control = dynamic_cast<CControl*>(view);
    // Every applier below needs a CControl, so a plain view or container stops here.
    if (control == nullptr) return;
    applyControl(*control, r);
    if (auto* knob = dynamic_cast<CAnimKnob*>(view)) applyKnob(*knob, r);
    if (auto* display = dynamic_cast<CParamDisplay*>(view)) applyParamDisplay(*display, r);
    if (auto* segments = dynamic_cast<CSegmentButton*>(view)) applySegmentButton(*segments, r);
    if (auto* button = dynamic_cast<CTextButton*>(view)) applyTextButton(*button, r);
}

}  // namespace ViewCreator
}  // namespace VSTGUI
