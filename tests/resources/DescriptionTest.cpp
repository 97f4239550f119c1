// The embedded description as the editor reads it: its sections, its tags and every page built
// by the toolkit, compared with the layout tables.
#include "tests/resources/DescriptionFixture.h"

#include "resources/PluginGuiDescription.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace ResourcesTest {
namespace {

// Writes a rectangle as (left, top, width x height) for failure messages; CRect(10, 20, 70, 35)
// becomes "(10, 20, 60 x 15)".
std::string describe(const CRect& r) {
    std::ostringstream text;
    text << '(' << r.left << ", " << r.top << ", " << r.getWidth() << " x " << r.getHeight() << ')';
    return text.str();
}

TEST(Description, ParsesWithItsColoursGradientsSettingsAndEditorSize) {
    const std::string_view bytes = pluginGuiDescription();
    // A separate instance instead of the shared one, so the result of parse() itself is asserted.
    UIDescription fresh(bytes.data(), bytes.size());
    ASSERT_TRUE(fresh.parse());

    // Each named colour also has a gradient of the same name; both are checked against one
    // expected value.
    for (const auto& [name, expected] : {std::pair{"kLightGreyCColor", CColor(0xc8, 0xc8, 0xc8, 0xff)},
                                         std::pair{"kDarkGreyCColor", CColor(0x64, 0x64, 0x64, 0xff)}}) {
        SCOPED_TRACE(name);
        CColor colour;
        ASSERT_TRUE(fresh.getColor(name, colour));
        EXPECT_EQ(colour, expected);
        // The gradient of the same name is a flat fill of that colour.
        const CGradient* gradient = fresh.getGradient(name);
        ASSERT_NE(gradient, nullptr);
        ASSERT_EQ(gradient->getColorStops().size(), 2u);
        EXPECT_EQ(gradient->getColorStops()[0].first, 0.0);
        EXPECT_EQ(gradient->getColorStops()[1].first, 1.0);
        EXPECT_EQ(gradient->getColorStops()[0].second, expected);
        EXPECT_EQ(gradient->getColorStops()[1].second, expected);
    }

    // The custom "Settings" attributes must hold KnobAction as an integer equal to 2.
    const UIAttributes* settings = fresh.getCustomAttributes("Settings");
    ASSERT_NE(settings, nullptr);
    int32_t knobAction = -1;
    EXPECT_TRUE(settings->getIntegerAttribute("KnobAction", knobAction));
    EXPECT_EQ(knobAction, 2);

    const UIAttributes* editor = fresh.getTemplateAttributes("Editor");
    ASSERT_NE(editor, nullptr);
    // size, minSize and maxSize are all 890 x 525, so the editor has a single fixed size.
    for (const char* attribute : {"size", "minSize", "maxSize"}) {
        SCOPED_TRACE(attribute);
        CPoint size;
        EXPECT_TRUE(editor->getPointAttribute(attribute, size));
        EXPECT_EQ(size.x, 890.0);
        EXPECT_EQ(size.y, 525.0);
    }
}

TEST(Description, HoldsEveryParameterTagAndTheFiveSpecialTagsInOrder) {
    // The description's order of the tags; names and ids come from the parameter table.
    const std::vector<int32_t> order = {
        0,  1,  2,  4,   11,  12,  13,  14,  15,  16, 21, 22, 23, 24, 25,     26,     17,     27,     9,     32, 33, 34,
        30, 31, 10, 20,  40,  41,  42,  43,  44,  45, 46, 47, 48, 3,  5,      6,      7,      35,     36,    37, 38, 8,
        50, 51, 52, 53,  54,  56,  59,  60,  61,  62, 63, 64, 65, 66, 67,     70,     71,     72,     73,    74, 75, 76,
        77, 80, 81, 82,  83,  84,  85,  86,  87,  88, 19, 69, 39, 90, 91,     92,     93,     94,     95,    96, 97, 98,
        49, 29, 99, 100, 102, 101, 103, 104, 105, 55, 18, 28, 68, 78, 131073, 131074, 131075, 131076, 131077};
    const std::map<int32_t, std::string> special = {{131073, "XY_TRACKPAD"},
                                                    {131074, "VECTOR_JOYSTICK"},
                                                    {131075, "PRESET_NAME"},
                                                    {131076, "WRITE_PRESET_FILE"},
                                                    {131077, "SCALE_GUI_SIZE"}};

    // Every parameter but Scale GUI (which has its special name) has a tag, and nothing else does.
    std::set<int32_t> expectedIds;
    // The expected ids are the table's ids minus Scale GUI plus the five special ids; comparing
    // sets catches a missing or extra id, and the size check that follows rules out an id listed
    // twice in order.
    for (const AmpParameterRow& row : ampParameterRows)
        if (std::string(row.name) != "Scale GUI") expectedIds.insert(static_cast<int32_t>(row.controlID));
    for (const auto& entry : special) expectedIds.insert(entry.first);
    EXPECT_EQ(std::set<int32_t>(order.begin(), order.end()), expectedIds);
    ASSERT_EQ(order.size(), 107u);

    std::vector<std::pair<std::string, int32_t>> tags;
    // Children of control-tags in document order; as_int(-1) yields -1 when a tag has no tag
    // attribute.
    for (const pugi::xml_node tag : descriptionXml().child("vstgui-ui-description").child("control-tags").children())
        tags.emplace_back(tag.attribute("name").value(), tag.attribute("tag").as_int(-1));
    // The extensions' tags follow, in their table's order.
    ASSERT_EQ(tags.size(), order.size() + extensionParameterCount);
    // Extension tags start right after the 107 table tags and must follow the extension table's
    // order.
    size_t extension = order.size();
    for (const ExtensionParameterRow& row : extensionParameterRows()) {
        SCOPED_TRACE(row.name);
        // Names are "controlID::m_", then "u" for a list row or "d" for any other, then the row's
        // name.
        EXPECT_EQ(tags[extension].first, std::string("controlID::m_") + (row.isList() ? "u" : "d") + row.name);
        EXPECT_EQ(tags[extension].second, static_cast<int32_t>(row.controlID));
        ++extension;
    }
    for (size_t i = 0; i < order.size(); ++i) {
        const int32_t id = order[i];
        std::string name;
        // The special ids carry bare names with no controlID prefix.
        if (special.count(id)) {
            name = special.at(id);
        } else {
            const AmpParameterRow* row = findParameter(static_cast<uint32_t>(id));
            ASSERT_NE(row, nullptr);
            name = std::string("controlID::m_") + (row->isList() ? "u" : "d") + row->name;
        }
        SCOPED_TRACE(name);
        EXPECT_EQ(tags[i].first, name) << "tag " << i;
        EXPECT_EQ(tags[i].second, id) << "tag " << i;
        // Besides the raw XML, the toolkit's own name-to-tag lookup must return the same id.
        EXPECT_EQ(description().getTagForName(name.c_str()), id);
    }
}

TEST(Description, EditorHoldsThePageAreaThePresetBarAndThePageButtons) {
    QuietController controller;
    // owned() takes over the reference from createView, so the view is released when the
    // SharedPointer goes out of scope.
    SharedPointer<CView> editor = owned(description().createView("Editor", &controller));
    auto* root = dynamic_cast<CViewContainer*>(editor.get());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getViewSize(), CRect(0, 0, 890, 525));
    EXPECT_EQ(root->getBackgroundColor(), kGreyCColor);

    const std::vector<ViewRecord> views = flatten(*root);
    // flatten counts descendants too, so exactly three records also means the page area and the
    // preset bar hold no views of their own here.
    ASSERT_EQ(views.size(), 3u);
    const auto* pages = dynamic_cast<const UIViewSwitchContainer*>(views[0].view);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(views[0].rect, CRect(0, 0, 890, 504));
    // The original twelve pages, then each extension page by its own name.
    std::vector<std::string> names = splitCommaList(
        "MainL,MainR,Stage 1L,Stage1R,Stage 2L,Stage2R,Power Amp L,Power Amp R,OutFL,OutFR,Options,About");
    const std::vector<std::string> entries = splitCommaList(viewPageEntries);
    ASSERT_GE(entries.size(), static_cast<size_t>(originalViewPageCount));
    // Segments past the original pages name the extension pages; with 14 entries and 12 original
    // pages, two names are appended.
    names.insert(names.end(), entries.begin() + originalViewPageCount, entries.end());
    EXPECT_EQ(pages->getTemplateNames(), names);
    EXPECT_EQ(pages->getSwitchControlTag(), controlID::m_uVIEW);
    EXPECT_EQ(pages->getAnimationTime(), 120u);

    // The preset bar over the page's header, drawn above every page (the editor fills it).
    EXPECT_EQ(views[1].kind, ViewKind::container);
    EXPECT_EQ(views[1].rect, CRect(30, 26, 860, 70));

    const auto* buttons = dynamic_cast<const CSegmentButton*>(views[2].view);
    ASSERT_NE(buttons, nullptr);
    // The buttons sit in the strip from y 505 to 525, below the page area that ends at 504.
    EXPECT_EQ(views[2].rect, CRect(0, 505, 890, 525));
    EXPECT_EQ(buttons->getTag(), controlID::m_uVIEW);
    EXPECT_EQ(buttons->getStyle(), CSegmentButton::Style::kHorizontal);
    EXPECT_EQ(buttons->getSegmentNames(), splitCommaList(viewPageEntries));
    EXPECT_EQ(buttons->getMin(), 0.f);
    // The maximum is the segment count minus one, so each segment's value is the index of its
    // page.
    EXPECT_EQ(buttons->getMax(), static_cast<float>(entries.size() - 1));
    EXPECT_EQ(buttons->getDefaultValue(), 0.f);
}

// ---- the pages ------------------------------------------------------------------------------------

/// A view a page must hold: its kind, size and text or tag, with its top-left corner in
/// [x, x + slackX] x [y, y + slackY] (no slack where the layout fixes the place).
struct Expected {
    // The kind, size and text or tag here must match exactly; only the corner's position may vary.
    ViewKind kind;
    double x, y, width, height;
    std::string text;  // empty: not checked
    int32_t tag;       // -1: the view has no tag
    // Zero slack means the top-left corner must be exactly (x, y).
    double slackX = 0, slackY = 0;
};

/// Writes a page's expected views in the layout's own terms.
class Page {
public:
    // right selects the right-hand parameters through side().
    explicit Page(bool rightSide = false) : right(rightSide) {}
    /// A parameter of this page's side: "Trim" is TrimR on a right page.
    int32_t side(const std::string& name) const { return idOf(right ? name + "R" : name); }

    // Titles default to 150 x 25, the first of the "page title" kind's two sizes.
    Page& title(const std::string& text, double x, double y, double w = 150, double h = 25) {
        return add({ViewKind::label, x, y, w, h, text, -1});
    }
    /// A main-page knob with its label 4..6 pixels left of and 8..10 pixels above it.
    Page& mainKnob(const std::string& label, double x, double y, int32_t tag) {
        // A slack of 2 puts the label's left at x - 6 .. x - 4 and its top at y - 10 .. y - 8, as
        // the comment above says.
        add({ViewKind::label, x - 6, y - 10, 75, 15, label, -1, 2, 2});
        return add({ViewKind::knob, x, y, 64, 64, "", tag});
    }
    /// A knob group (85 x 96) around the knob at (x, y): label, knob and value field.
    Page& group(const std::string& label, double x, double y, int32_t tag) {
        // For a knob at (105, 273): container at (95, 260), label at (100, 262), value field at
        // (107, 339), the field sharing the knob's tag.
        add({ViewKind::container, x - 10, y - 13, 85, 96, "", -1});
        add({ViewKind::label, x - 5, y - 11, 75, 15, label, -1});
        add({ViewKind::knob, x, y, 64, 64, "", tag});
        return add({ViewKind::edit, x + 2, y + 66, 61, 15, "", tag});
    }
    /// An on/off button with its label centred below it.
    Page& onOffWithLabel(const std::string& label, double x, double y, int32_t tag) {
        add({ViewKind::onOff, x, y, 16, 16, "", tag});
        // The label is centred under the 16-pixel button: x + 8 is the button's centre and 37.5
        // half the label's width. For x = 197 the left may be 166.5 .. 168.5, and the top up to 10
        // pixels below the button.
        return add({ViewKind::label, x + 8 - 37.5 - 1, y + 16, 75, 15, label, -1, 2, 10});
    }
    // Returns the page so calls chain.
    Page& add(const Expected& view) {
        views.push_back(view);
        return *this;
    }

    std::vector<Expected> views;
    bool right;
};

Page mainPage(bool right) {
    Page page(right);
    // side() names the parameter by page side: "Trim" becomes "TrimR" on the right page.
    page.title(right ? "Main Setup R" : "Main Setup L", 100, 385)
        .mainKnob("Input", 115, 285, page.side("Trim"))
        .mainKnob("Gain", 260, 285, page.side("Gain"))
        .mainKnob("Bass", 400, 285, page.side("Bass"))
        .mainKnob("Treble", 540, 285, page.side("Treble"))
        .mainKnob("Volume", 681, 283, page.side("Volume"))
        .mainKnob("Mids", 469, 359, page.side("Mids"))
        .mainKnob("Contour", 470, 220, page.side("SlopeShift"))
        .mainKnob("Pre Dirt", 329, 359, page.side("DirtyKnob"));
    return page;
}

/// The tube-stage pages: stage 1 ("LS1"), stage 2 ("LS2") and power amp ("PA").
Page stagePage(const std::string& stage, bool right) {
    Page page(right);
    // The side letter ends each title, as in "Stage 1 Setup R".
    const std::string s = right ? "R" : "L";
    const std::map<std::string, std::pair<std::string, std::string>> names = {
        {"LS1", {"Stage 1 Setup ", "Stage 1 Gain "}},
        {"LS2", {"Stage 2 Setup ", "Stage 2 Gain "}},
        {"PA", {"PA Setup ", "PA Gain "}}};
    // The stage key is also the parameter prefix: "LS1" and "Push" give "LS1Push", and on a right
    // page "LS1PushR".
    page.title(names.at(stage).first + s, 100, 385)
        .group(names.at(stage).second + s, 105, 273, page.side(stage + "Push"))
        .group("Threshold", 305, 273, page.side(stage + "GCTh"))
        .group("Compression", 415, 213, page.side(stage + "CompConst"))
        .group("Makeup Gain", 415, 326, page.side(stage + "MakeupGain"))
        .group("Tube Gain", 525, 268, page.side(stage + "TubeGain"))
        .group("Offset Boost", 625, 268, page.side(stage + "OffsetBoost"))
        .group("Grid LPFc", 725, 268, page.side(stage + "GridLPFc"));
    // The power amp page has one Boost switch; the two stage pages add LPF Pre beside it.
    if (stage == "PA") {
        page.onOffWithLabel("Boost", 228, 292, page.side("PAGCondOFFON"));
    } else {
        page.onOffWithLabel("Boost", 197, 297, page.side(stage + "GCondOFFON"))
            .onOffWithLabel("LPF Pre", 253, 297, page.side(stage + "GCLPFPreOFFON"));
    }
    return page;
}

Page outputFilterPage(bool right) {
    Page page(right);
    // This title uses the smaller 110 x 16 size, the other size allowed for the "page title" kind.
    page.title(right ? "OutF Setup R" : "OutF Setup L", 95, 385, 110, 16)
        .group("Low Freq", 240, 233, page.side("OutFLowFreq"))
        .group("Notch Freq", 390, 233, page.side("OutFCutFreq"))
        .group("Notch Q", 540, 233, page.side("OutFCutQ"))
        .group("Hi Freq", 690, 233, page.side("OutFHiFreq"))
        .group("LowShelf Freq", 240, 343, page.side("OutFLowShelfFreq"))
        .group("LowShelf Gain", 390, 343, page.side("OutFLowShelfGaindB"))
        .group("HighShelf Freq", 540, 343, page.side("OutFHighShelfFreq"))
        .group("HighShelf Gain", 690, 343, page.side("OutFHighShelfGaindB"))
        .onOffWithLabel("Notch On/Off", 485, 255, page.side("OutFCutOffOn"));
    return page;
}

Page optionsPage() {
    Page page;
    // The lambdas append to page through the reference capture, and they return nothing, so they
    // don't chain.
    auto option = [&](const std::string& label, double x, double y) {
        page.add({ViewKind::label, x, y, 100, 16, label, -1});
    };
    auto menu = [&](double x, double y, int32_t tag) { page.add({ViewKind::menu, x, y, 60, 20, "", tag}); };
    auto onOff = [&](double x, double y, int32_t tag) { page.add({ViewKind::onOff, x, y, 16, 16, "", tag}); };
    page.title("Options", 115, 220);
    // The comma operator puts each label and its control on one line; both are added in that
    // order.
    option("GUI Size", 155, 265), menu(270, 265, idOf("Scale GUI"));
    option("Tonestack", 155, 300), menu(270, 300, idOf("VintMod"));
    option("Guitar Type", 155, 335), menu(270, 335, idOf("GuitarType"));
    option("Input", 155, 370), menu(270, 370, idOf("InputChannel"));
    option("Output", 155, 405), menu(270, 405, idOf("OutputChannel"));
    option("Power Amp", 370, 265), onOff(510, 267, idOf("PAOFFON"));
    option("Output Filters", 370, 300), onOff(510, 301, idOf("OutFOFFON"));
    option("Cabs", 370, 335), onOff(510, 335, idOf("CabsONOFF"));
    option("Cab Mode", 370, 370), menu(490, 370, idOf("ToneMode"));
    // The cab menus sit one row below their labels and to the right, unlike the other options.
    option("Left Cab", 585, 265), menu(605, 300, idOf("ToneL"));
    page.add({ViewKind::knob, 710, 250, 64, 64, "", idOf("ToneGainL")});
    page.add({ViewKind::edit, 705, 312, 40, 20, "", idOf("ToneGainL")});
    option("Right Cab", 585, 370), menu(605, 405, idOf("ToneR"));
    page.add({ViewKind::knob, 710, 355, 64, 64, "", idOf("ToneGainR")});
    page.add({ViewKind::edit, 705, 417, 40, 20, "", idOf("ToneGainR")});
    // The write button carries the special preset-file tag, not a parameter id.
    page.add({ViewKind::textButton, 385, 405, 80, 20, "Write Preset", controlID::WRITE_PRESET_FILE});
    return page;
}

/// The gate and tuner page: switches with labels beside them, two knob groups, the tuner's readouts
/// and its needle.
Page gateTunerPage() {
    Page page;
    auto option = [&](const std::string& label, double x, double y) {
        page.add({ViewKind::label, x, y, 100, 16, label, -1});
    };
    auto onOff = [&](double x, double y, int32_t tag) { page.add({ViewKind::onOff, x, y, 16, 16, "", tag}); };
    // The Gate & Tuner page shares the title's place with the other pages.
    page.title("Gate & Tuner", 100, 385);
    option("Gate", 95, 235), onOff(195, 235, idOf("Gate"));
    option("Open", 95, 270), onOff(195, 270, idOf("GateState"));
    page.group("Threshold", 245, 228, idOf("GateThreshold")).group("Release", 345, 228, idOf("GateRelease"));
    option("Tuner", 470, 235), onOff(570, 235, idOf("Tuner"));
    option("Mute", 470, 270), onOff(570, 270, idOf("TunerMute"));
    // the note large, the needle beside it
    page.add({ViewKind::label, 590, 222, 110, 60, "-", idOf("TunerNote")});
    page.add({ViewKind::label, 585, 290, 120, 16, "", idOf("TunerFrequency")});
    // The needle has no toolkit class here, so flatten records it as other with no tag.
    page.add({ViewKind::other, 705, 236, 140, 30, "", -1});  // the needle; a plain view without the editor
    page.add({ViewKind::label, 715, 272, 120, 16, "", idOf("TunerCents")});
    // the oversampling factor in a group of its own, titled like the page
    page.add({ViewKind::container, 500, 375, 300, 50, "", -1});
    // Group headings reuse the page-title style at the container's own origin.
    page.title("Oversampling", 500, 385);
    page.add({ViewKind::menu, 670, 388, 60, 20, "", idOf("Oversampling")});
    // the output's ceiling below it, the same way
    page.add({ViewKind::container, 500, 425, 300, 50, "", -1});
    page.title("Output Limit", 500, 435);
    return page.add({ViewKind::menu, 670, 438, 60, 20, "", idOf("OutputLimit")});
}

// A record matches when kind, exact width and height, and tag (-1 included) are equal, its
// top-left lies in the slack window, and its text is equal whenever the expected text is not
// empty.
bool matches(const Expected& e, const ViewRecord& r) {
    return r.kind == e.kind && r.rect.getWidth() == e.width && r.rect.getHeight() == e.height && r.rect.left >= e.x &&
           r.rect.left <= e.x + e.slackX && r.rect.top >= e.y && r.rect.top <= e.y + e.slackY && r.tag == e.tag &&
           (e.text.empty() || r.text == e.text);
}

TEST(Description, EveryPageHoldsTheViewsOfItsLayoutAndNoOthers) {
    // The layouts follow the page buttons' order; the last, an empty Page, stands for About, which
    // therefore must hold no views.
    const std::vector<Page> pages = {mainPage(false),        mainPage(true),          stagePage("LS1", false),
                                     stagePage("LS1", true), stagePage("LS2", false), stagePage("LS2", true),
                                     stagePage("PA", false), stagePage("PA", true),   outputFilterPage(false),
                                     outputFilterPage(true), optionsPage(),           Page()};
    // Extension pages with a layout written out here, by name; the others are checked by their own tests.
    const std::map<std::string, Page> extensionPages = {{"GateTuner", gateTunerPage()}};

    // Pages are built by the names the page area lists, in the order of the page buttons.
    QuietController controller;
    // The page list comes from the built editor's page area, not from the layouts, so a page
    // missing from either side is noticed.
    SharedPointer<CView> editor = owned(description().createView("Editor", &controller));
    ASSERT_TRUE(editor);
    const auto* pageArea =
        dynamic_cast<const UIViewSwitchContainer*>(dynamic_cast<CViewContainer*>(editor.get())->getView(0));
    ASSERT_NE(pageArea, nullptr);
    // The page area must offer one template per page button.
    ASSERT_EQ(pageArea->getTemplateNames().size(), splitCommaList(viewPageEntries).size());

    // Gathers every tag shown on any page, used at the end to find the tags no page shows.
    std::set<int32_t> tagsShown;
    for (size_t index = 0; index < pageArea->getTemplateNames().size(); ++index) {
        const std::string name = pageArea->getTemplateNames()[index];
        SCOPED_TRACE("page " + name);
        // Each page is built directly from its template name, not through the switch container.
        SharedPointer<CView> built = owned(description().createView(name.c_str(), &controller));
        auto* page = dynamic_cast<CViewContainer*>(built.get());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->getViewSize(), CRect(0, 0, 890, 504));
        EXPECT_FALSE(page->getTransparency());
        EXPECT_EQ(page->getBackgroundColor(), kBlackCColor);
        // About shows its own bitmap; every other page shows the shared panel.
        EXPECT_EQ(page->getBackground(),
                  description().getBitmap(name == "About" ? "Cobalt_About_V0040" : "Cobalt_Container"));

        std::vector<ViewRecord> actual = flatten(*page);
        const auto extension = extensionPages.find(name);
        // Pages past the twelve layouts without a layout in extensionPages only add their tags.
        if (index >= pages.size() && extension == extensionPages.end()) {
            // An extension page: its own tests check its views; here only what it shows.
            for (const ViewRecord& view : actual)
                if (view.tag != -1) tagsShown.insert(view.tag);
            continue;
        }
        const Page& layout = index < pages.size() ? pages[index] : extension->second;
        // Each actual record may satisfy one expected view at most, so two identical expected
        // views need two matching views on the page.
        std::vector<bool> used(actual.size(), false);
        for (const Expected& e : layout.views) {
            bool found = false;
            // The first unused record that matches is taken.
            for (size_t i = 0; i < actual.size() && !found; ++i) {
                if (!used[i] && matches(e, actual[i])) used[i] = found = true;
            }
            EXPECT_TRUE(found) << "missing " << kindName(e.kind) << " \"" << e.text << "\" tag " << e.tag << " at "
                               << describe(CRect(e.x, e.y, e.x + e.width, e.y + e.height));
        }
        // Any record no expected view consumed counts as an unexpected view.
        for (size_t i = 0; i < actual.size(); ++i) {
            EXPECT_TRUE(used[i]) << "unexpected " << kindName(actual[i].kind) << " \"" << actual[i].text << "\" tag "
                                 << actual[i].tag << " at " << describe(actual[i].rect);
            if (actual[i].tag != -1) tagsShown.insert(actual[i].tag);
        }
    }

    // What no page shows: the right side's unused switches and tonestack, and the special tags
    // that carry no control.
    std::set<int32_t> hidden;
    // A tag is hidden when it appears among the control-tags and on no page.
    for (const pugi::xml_node tag : descriptionXml().child("vstgui-ui-description").child("control-tags").children())
        if (!tagsShown.count(tag.attribute("tag").as_int())) hidden.insert(tag.attribute("tag").as_int());
    // The view-page tag sits on the page buttons, outside every page, so it is not counted as
    // hidden.
    hidden.erase(controlID::m_uVIEW);  // the page buttons, outside the pages
    EXPECT_EQ(hidden,
              (std::set<int32_t>{idOf("VintModR"), idOf("PAOFFONR"), idOf("OutFOFFONR"), 131073, 131074, 131075}));
}

// ---- the kinds of views -----------------------------------------------------------------------------

/// True when both texts are the same number, or else the same text.
bool sameValue(const std::string& actual, const std::string& expected) {
    // Parses both texts as numbers; if both are non-empty and fully consumed they compare as
    // numbers, so "10.0" equals "10". Otherwise, including a missing attribute read as "", they
    // compare as text.
    char* endA = nullptr;
    char* endE = nullptr;
    const double a = std::strtod(actual.c_str(), &endA);
    const double e = std::strtod(expected.c_str(), &endE);
    if (!actual.empty() && !expected.empty() && *endA == '\0' && *endE == '\0') return a == e;
    return actual == expected;
}

TEST(Description, EveryViewOfAKindCarriesTheAttributesOfItsKind) {
    using Attributes = std::map<std::string, std::string>;
    // Shared attribute sets; unitsLabel lacks a font, which each label kind adds itself.
    const Attributes whiteSmall = {
        {"font", "~ NormalFontSmall"}, {"font-color", "~ WhiteCColor"}, {"transparent", "true"}};
    const Attributes unitsLabel = {{"custom-view-name", "UnitsLabel"},
                                   {"font-color", "~ WhiteCColor"},
                                   {"text-alignment", "center"},
                                   {"transparent", "true"}};
    // Kinds are told apart by view class together with size; every listed attribute must have its
    // value, and every name in absent must not appear.
    struct Kind {
        const char* name;
        const char* viewClass;
        std::set<std::string> sizes;
        Attributes attributes;
        std::set<std::string> absent;
    };
    // with copies its first set and inserts the second; insert keeps an existing key, so the first
    // set's value wins on a clash.
    auto with = [](Attributes a, const Attributes& more) {
        a.insert(more.begin(), more.end());
        return a;
    };
    const std::vector<Kind> kinds = {
        {"knob",
         "CAnimKnob",
         {"64, 64"},
         {{"bitmap", "Knobs"},
          {"height-of-one-image", "64"},
          {"sub-pixmaps", "63"},
          {"angle-start", "135"},
          {"angle-range", "270"},
          {"zoom-factor", "10.0"},
          {"min-value", "0"},
          {"max-value", "1"},
          {"default-value", "0.5"}},
         {}},
        {"knob label", "CTextLabel", {"75, 15"}, whiteSmall, {"control-tag", "custom-view-name"}},
        {"value edit",
         "CTextEdit",
         {"61, 15", "40, 20"},
         with(whiteSmall, {{"custom-view-name", "UnitsEdit"},
                           {"style-no-frame", "true"},
                           {"title", "1234.56"},
                           {"value-precision", "2"}}),
         {}},
        {"on/off button",
         "COnOffButton",
         {"16, 16"},
         {{"bitmap", "Red"},
          {"height-of-one-image", "16"},
          {"min-value", "0"},
          {"max-value", "1"},
          {"default-value", "0"}},
         {}},
        {"option menu",
         "COptionMenu",
         {"60, 20"},
         {{"font", "~ NormalFont"},
          {"font-color", "~ WhiteCColor"},
          {"back-color", "~ GreyCColor"},
          {"style-round-rect", "true"},
          {"title", "SEL 1"}},
         {}},
        {"page title",
         "CTextLabel",
         {"150, 25", "110, 16"},
         with(unitsLabel, {{"font", "~ NormalFontVeryBig"}}),
         {"control-tag"}},
        {"option label", "CTextLabel", {"100, 16"}, with(unitsLabel, {{"font", "~ NormalFont"}}), {"control-tag"}},
        {"text button",
         "CTextButton",
         {"80, 20"},
         {{"title", "Write Preset"},
          {"font", "~ NormalFontSmall"},
          {"text-alignment", "center"},
          {"text-color", "~ BlackCColor"},
          {"text-color-highlighted", "~ WhiteCColor"},
          {"frame-color", "~ BlackCColor"},
          {"frame-color-highlighted", "~ WhiteCColor"},
          {"gradient", "kLightGreyCColor"},
          {"gradient-highlighted", "kDarkGreyCColor"},
          {"round-radius", "2"},
          {"kick-style", "false"}},
         {}},
        {"knob group", "CViewContainer", {"85, 96"}, {{"transparent", "true"}}, {"bitmap"}},
        {"output readout",
         "CTextLabel",
         {"110, 60", "120, 16"},
         {{"font-color", "~ WhiteCColor"}, {"text-alignment", "center"}, {"transparent", "true"}},
         {"custom-view-name"}},
        {"tuner needle", "CView", {"140, 30"}, {{"custom-view-name", "TunerStrip"}}, {}},
    };

    // The extension pages draw controls of their own kinds; their own tests check them.
    const std::vector<std::string> entries = splitCommaList(viewPageEntries);
    // Templates named after extension pages are skipped, along with the Editor template below.
    const std::set<std::string> extensionPages(entries.begin() + originalViewPageCount, entries.end());
    int checked = 0;
    const pugi::xml_node root = descriptionXml().child("vstgui-ui-description");
    for (const pugi::xml_node page : root.children("template")) {
        const std::string pageName = page.attribute("name").value();
        // The Editor template holds the page area, bar and buttons, which are none of these kinds.
        if (pageName == "Editor" || extensionPages.count(pageName) != 0) continue;
        // The XPath ".//view" selects view elements at any depth, so views inside knob groups are
        // checked as well as the groups.
        for (const pugi::xpath_node& found : page.select_nodes(".//view")) {
            const pugi::xml_node view = found.node();
            const std::string viewClass = view.attribute("class").value();
            const std::string size = view.attribute("size").value();
            const Kind* kind = nullptr;
            for (const Kind& k : kinds)
                if (viewClass == k.viewClass && k.sizes.count(size)) kind = &k;
            SCOPED_TRACE(std::string(page.attribute("name").value()) + ": " + viewClass + " \"" +
                         view.attribute("title").value() + "\" at " + view.attribute("origin").value());
            // An unknown view stops the test, since there are no attributes to check it against.
            ASSERT_NE(kind, nullptr) << "a view of no known kind, size " << size;
            for (const auto& [attribute, value] : kind->attributes)
                EXPECT_TRUE(sameValue(view.attribute(attribute.c_str()).value(), value))
                    << kind->name << ": " << attribute << "=\"" << view.attribute(attribute.c_str()).value()
                    << "\" instead of \"" << value << '"';
            for (const std::string& attribute : kind->absent)
                EXPECT_FALSE(view.attribute(attribute.c_str())) << kind->name << " with " << attribute;
            ++checked;
        }
    }
    // The lower bound makes sure the loop visited views at all, so a selection that finds nothing
    // fails instead of passing empty.
    EXPECT_GT(checked, 300);
}

}  // namespace
}  // namespace ResourcesTest
