// Reading descriptions: sections, templates into view trees, controller callbacks, failures.
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace UiTest {
namespace {

// Returns null when the child at that index is not a T. The ASSERT_NE after each call therefore
// also checks the class.
template <typename T>
T* child(CViewContainer* container, uint32_t index) {
    return dynamic_cast<T*>(container->getView(index));
}

TEST(Description, ReadsSectionsAndPredefinedNames) {
    auto description = fixtureDescription();
    CColor color;
    // A colour declared in the description's colours section. Its alpha comes back as 0xff.
    ASSERT_TRUE(description->getColor("panel", color));
    EXPECT_EQ(color, CColor(0x20, 0x30, 0x40, 0xff));
    // A name starting with "~ " resolves to a predefined constant without being declared in the
    // description.
    ASSERT_TRUE(description->getColor("~ GreyCColor", color));
    EXPECT_EQ(color, kGreyCColor);
    // A "#rrggbbaa" literal is parsed directly rather than looked up, so ff 80 00 80 becomes 255,
    // 128, 0, 128.
    ASSERT_TRUE(description->getColor("#ff800080", color));
    EXPECT_EQ(color, CColor(255, 128, 0, 128));
    EXPECT_FALSE(description->getColor("no such colour", color));

    const CFontDesc* title = description->getFont("title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getName(), "DejaVu Sans");
    EXPECT_EQ(title->getStyle(), kBoldFace);
    // The predefined font names must all resolve. The two checks after the loop then require their
    // sizes to be strictly ordered from largest to smallest.
    for (const char* name : {"~ NormalFontVeryBig", "~ NormalFont", "~ NormalFontSmall"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(description->getFont(name), nullptr);
    }
    EXPECT_GT(description->getFont("~ NormalFontVeryBig")->getSize(), description->getFont("~ NormalFont")->getSize());
    EXPECT_GT(description->getFont("~ NormalFont")->getSize(), description->getFont("~ NormalFontSmall")->getSize());

    EXPECT_EQ(description->getTagForName("write"), 131076);
    // A tag name the description does not define gives -1.
    EXPECT_EQ(description->getTagForName("unknown"), -1);

    const CBitmap* strip = description->getBitmap("strip");
    ASSERT_NE(strip, nullptr);
    // The strip holds kStripFrames frames of 16 pixels each, stacked vertically. The pixel at (3,
    // 16 * 5 + 3) therefore lies inside frame 5.
    EXPECT_EQ(strip->getHeight(), 16. * kStripFrames);
    EXPECT_EQ(strip->getPixel(3, 16 * 5 + 3), stripColor(5));
    // A bitmap whose data cannot be decoded is absent, not an empty bitmap.
    EXPECT_EQ(description->getBitmap("broken"), nullptr) << "undecodable data is left out";

    const CGradient* dark = description->getGradient("dark");
    ASSERT_NE(dark, nullptr);
    ASSERT_EQ(dark->getColorStops().size(), 2u);
    EXPECT_EQ(dark->getColorStops()[1].second, CColor(0x64, 0x64, 0x64));

    int32_t knobAction = 0;
    // Custom attribute sections are looked up by name, and an unknown name gives null.
    ASSERT_NE(description->getCustomAttributes("Settings"), nullptr);
    EXPECT_TRUE(description->getCustomAttributes("Settings")->getIntegerAttribute("KnobAction", knobAction));
    EXPECT_EQ(knobAction, 2);
    EXPECT_EQ(description->getCustomAttributes("Nothing"), nullptr);

    CPoint size;
    ASSERT_NE(description->getTemplateAttributes("Editor"), nullptr);
    // The template's own attributes are readable without building the template. "size" is read as
    // a point.
    EXPECT_TRUE(description->getTemplateAttributes("Editor")->getPointAttribute("size", size));
    EXPECT_EQ(size, CPoint(200., 120.));
}

TEST(Description, BuildsTheTemplateTreeWithItsAttributes) {
    FixtureFrame fixture;
    auto* editor = child<CViewContainer>(fixture.frame, 0);
    ASSERT_NE(editor, nullptr);
    // The root takes the template's size and the "panel" colour, and has two children: the page
    // area and the segment buttons.
    EXPECT_EQ(editor->getViewSize(), CRect(0., 0., 200., 120.));
    EXPECT_EQ(editor->getBackgroundColor(), CColor(0x20, 0x30, 0x40));
    ASSERT_EQ(editor->getNbViews(), 2u);

    auto* pages = child<UIViewSwitchContainer>(editor, 0);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->getTemplateNames(), (std::vector<std::string>{"One", "Two"}));
    // The switch control tag equals the segment buttons' tag, 39. This is how the buttons choose
    // the page.
    EXPECT_EQ(pages->getSwitchControlTag(), 39);
    EXPECT_EQ(pages->getAnimationTime(), 120u);

    auto* buttons = child<CSegmentButton>(editor, 1);
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->getViewSize(), CRect(0., 100., 200., 120.));
    EXPECT_EQ(buttons->getSegmentNames(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(buttons->getTag(), 39);

    auto* page = child<CViewContainer>(pages, 0);
    ASSERT_NE(page, nullptr);
    // The page description lists one more element than this. An element of an unknown class yields
    // no view and does not shift the indices of the others.
    ASSERT_EQ(page->getNbViews(), 7u) << "the unknown class is skipped";

    auto* knob = child<CAnimKnob>(page, 0);
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->getViewSize(), CRect(10., 10., 26., 26.));
    EXPECT_EQ(knob->getTag(), 17);
    EXPECT_EQ(knob->getNumSubPixmaps(), kStripFrames);
    EXPECT_FLOAT_EQ(knob->getZoomFactor(), 10.f);
    // The start angle is stored in radians, here 3π/4.
    EXPECT_NEAR(knob->getStartAngle(), 3.f * 3.14159265f / 4.f, 1e-5f);
    EXPECT_NE(knob->getBackground(), nullptr);
    // A view with no sub-controller gets the controller passed to createView as its listener.
    EXPECT_EQ(knob->getListener(), &fixture.controller);

    auto* edit = child<CTextEdit>(page, 1);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->getText(), "1234.56");
    EXPECT_EQ(edit->getPrecision(), 2);
    EXPECT_TRUE(edit->getTransparency());
    EXPECT_TRUE(edit->getStyle() & kNoFrame);

    auto* menu = child<COptionMenu>(page, 3);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->getStyle() & kRoundRectStyle);
    EXPECT_EQ(menu->getBackColor(), kGreyCColor);

    auto* button = child<CTextButton>(page, 4);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getTitle(), "Write Preset");

    auto* label = child<CTextLabel>(page, 5);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Gain");
    EXPECT_EQ(label->getFont(), fixture.description->getFont("title"));
    EXPECT_EQ(label->getFontColor(), CColor(255, 128, 0));
    EXPECT_EQ(label->getHoriAlign(), kLeftText);
    EXPECT_EQ(label->getTooltipText(), "the input gain");
    // A view with no tag attribute keeps -1.
    EXPECT_EQ(label->getTag(), -1);

    auto* unbitmapped = child<CAnimKnob>(page, 6);
    ASSERT_NE(unbitmapped, nullptr);
    // The knob is still built when its bitmap name does not resolve; it just has no background.
    EXPECT_EQ(unbitmapped->getBackground(), nullptr) << "a missing bitmap leaves the view without one";
}

TEST(Description, CallsTheControllerAsViewsAreBuilt) {
    auto description = fixtureDescription();
    RecordingController controller;
    auto editor = owned(description->createView("Editor", &controller));
    ASSERT_TRUE(editor);
    const auto& calls = controller.calls;
    // Returns the index of the first recorded call that matches exactly. Comparing two indices
    // checks the order of the calls.
    const auto position = [&](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    // Every element is offered to the controller first, the root before its children.
    EXPECT_LT(position("createView CViewContainer"), position("createView UIViewSwitchContainer"));
    EXPECT_LT(position("createView UIViewSwitchContainer"), position("createView CSegmentButton"));
    // Tag names go through the controller, and the tag is set once the range is known.
    EXPECT_LT(position("getTagForName page"), position("getControlListener page"));
    EXPECT_LT(position("getControlListener page"), position("tagWillChange -1"));
    EXPECT_NE(std::find(calls.begin(), calls.end(), "tagDidChange 39 range 1"), calls.end());
    // Pages are not built until the page area joins a frame.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "createView CAnimKnob"), 0);
    // Three views are verified before the pages exist, and the root is verified after its
    // children.
    EXPECT_EQ(controller.verified.size(), 3u);
    EXPECT_EQ(controller.verified.back(), editor.get()) << "the root is verified last";

    CFrame* frame = new CFrame(CRect(0., 0., 200., 120.), &controller);
    // The frame takes over one reference. remember adds another, so that both the frame and
    // `editor` can release one.
    frame->addView(editor);
    editor->remember();
    // Attaching to a frame builds the page content: two knobs, and the page's sub-controller
    // exactly once.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "createView CAnimKnob"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "createSubController PageOne"), 1);
    frame->close();
}

TEST(Description, FailuresGiveNoDescription) {
    const std::string valid = fixtureXml();
    struct Row {
        const char* name;
        std::string xml;
    };
    // Each row fails at a different stage: no input, not XML, XML cut off halfway, an unexpected
    // root element, an unsupported version, or no version at all.
    const Row rows[] = {
        {"empty", ""},
        {"not xml", "this is not a description"},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"wrong root", "<vstgui-description version=\"1\"></vstgui-description>"},
        {"wrong version", "<vstgui-ui-description version=\"2\"></vstgui-ui-description>"},
        {"no version", "<vstgui-ui-description></vstgui-ui-description>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // After a failed parse the description must still answer queries, returning null rather
        // than partial results.
        auto description = owned(new UIDescription(row.xml.data(), row.xml.size()));
        EXPECT_FALSE(description->parse());
        RecordingController controller;
        EXPECT_EQ(description->createView("Editor", &controller), nullptr);
        EXPECT_EQ(description->getCustomAttributes("Settings"), nullptr);
    }
    auto missing = owned(new UIDescription("/nonexistent/PluginGUI.uidesc"));
    EXPECT_FALSE(missing->parse());
    auto valid2 = fixtureDescription();
    // A valid description still returns null for a template it does not define, even with no
    // controller.
    EXPECT_EQ(valid2->createView("NoSuchTemplate", nullptr), nullptr);
}

TEST(Description, ResolvesRegisteredResourcesWithoutRegardToCase) {
    const std::string& xml = fixtureXml();
    // The resource is registered in upper case, looked up in mixed case and removed in lower case.
    // Every step must match without regard to case.
    registerEmbeddedResource("FIXTURE.UIDESC", xml.data(), xml.size());
    auto description = owned(new UIDescription("Fixture.uidesc"));
    EXPECT_TRUE(description->parse());
    EXPECT_EQ(description->getTagForName("gain"), 17);
    unregisterEmbeddedResource("fixture.uidesc");
    auto gone = owned(new UIDescription("Fixture.uidesc"));
    // Once unregistered, the name no longer resolves, so parsing fails.
    EXPECT_FALSE(gone->parse());
}

TEST(Description, AttributeReadersRejectMalformedText) {
    UIAttributes attributes;
    // A point takes two comma-separated numbers, and a blank after the comma is allowed. A lone
    // number is rejected.
    attributes.setAttribute("size", "890, 525");
    attributes.setAttribute("bad-point", "890");
    attributes.setAttribute("number", "2");
    // Trailing text after the digits makes the whole integer invalid, not just truncated.
    attributes.setAttribute("junk", "2x");
    // Splitting keeps inner blanks, and a trailing comma yields an empty last element.
    attributes.setAttribute("names", "Stage 1L,Stage1R,");
    CPoint point;
    EXPECT_TRUE(attributes.getPointAttribute("size", point));
    EXPECT_EQ(point, CPoint(890., 525.));
    EXPECT_FALSE(attributes.getPointAttribute("bad-point", point));
    int32_t integer = 0;
    EXPECT_TRUE(attributes.getIntegerAttribute("number", integer));
    EXPECT_FALSE(attributes.getIntegerAttribute("junk", integer));
    std::vector<std::string> names;
    EXPECT_TRUE(attributes.getStringArrayAttribute("names", names));
    EXPECT_EQ(names, (std::vector<std::string>{"Stage 1L", "Stage1R", ""}));
}

}  // namespace
}  // namespace UiTest
