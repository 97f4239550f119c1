// The option menus of the options page show every entry whole at every size of the editor: the
// text's measured ink lies inside the menu's text box (left of its arrow) in the menu's face, at a
// smaller size where needed, and every entry of the open list lies inside its row; so do the names
// of the page buttons in their segments.
#include "editor/PresetBar.h"
#include "tests/editor/EditorTestSupport.h"
#include "ui/OptionMenuPopup.h"

#include <gtest/gtest.h>

#include <cairo.h>

namespace EditorTest {
namespace {

/// The option menus of the options page, by tag.
constexpr ParamID menuTags[] = {id::ScaleGUI,           5 /* VintMod */,    7 /* GuitarType */, id::InputChannel,
                                49 /* OutputChannel */, 104 /* ToneMode */, id::ToneL,          103 /* ToneR */};

/// A drawing context that measures through the frame's transform, as the frame draws.
class Measure {
public:
    // Scales the Cairo context by the frame transform's horizontal and vertical factors, so text
    // is measured at the pixel size the frame would draw it; the 1×1 surface exists only to give
    // the context a target, since only extents are read from it.
    explicit Measure(const CFrame& frame)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1)), cr(cairo_create(surface)) {
        cairo_scale(cr, frame.getTransform().m11, frame.getTransform().m22);
    }
    // The context is destroyed before its surface because the context still refers to that
    // surface.
    ~Measure() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    // Copying is deleted because two copies would each destroy the same Cairo context and surface.
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;
    // Each call wraps the same Cairo context in a new CDrawContext, so a font set on one returned
    // context is set on the shared Cairo state too.
    CDrawContext context() const { return CDrawContext(cr); }

private:
    cairo_surface_t* surface;
    cairo_t* cr;
};

// Formats a rectangle as (left, top, right, bottom) for failure messages.
std::string describe(const CRect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// One editor size to test: the normalised value given to the "Scale GUI" parameter and the content
// scale factor the host would report.
struct Zoom {
    const char* name;
    double guiSize;  // normalised "Scale GUI"
    float contentScale;
};
// Covers the six normalised sizes from 0.0 to 1.0 in steps of 0.2 at scale 1, plus two HiDPI
// cases, the smallest size at factor 2 and the middle-upper one at 1.5.
const Zoom zooms[] = {
    {"Tiny", 0.0, 1.f},  {"Small", 0.2, 1.f}, {"Medium", 0.4, 1.f},        {"Normal", 0.6, 1.f},
    {"Large", 0.8, 1.f}, {"Giant", 1.0, 1.f}, {"Tiny, HiDPI 2", 0.0, 2.f}, {"Normal, HiDPI 1.5", 0.6, 1.5f}};

/// The plug-in's options page opened at a zoom.
PluginEditor& openOptions(PluginWithEditor& plugin, const Zoom& zoom) {
    // Size and page are set before the editor opens so it opens at that size on that page; the
    // content scale can only be applied to the open editor.
    plugin.setFromHost(id::ScaleGUI, zoom.guiSize);
    plugin.showPage(page::Options);
    PluginEditor& editor = plugin.open();
    editor.setContentScaleFactor(zoom.contentScale);
    return editor;
}

// A new plug-in for each zoom keeps sizes and opened lists from carrying over, and the measure is
// built only after the editor opens because the frame exists only then.
TEST(MenuText, EveryEntryOfEveryMenuShowsWholeAtEveryZoom) {
    for (const Zoom& zoom : zooms) {
        SCOPED_TRACE(zoom.name);
        PluginWithEditor plugin;
        openOptions(plugin, zoom);
        const Measure measure(*plugin.frame());
        for (const ParamID tag : menuTags) {
            // Menus are found by their control tag, so each tag in menuTags must belong to exactly
            // one option menu on the options page.
            auto* menu = plugin.find<COptionMenu>(static_cast<int32_t>(tag));
            ASSERT_NE(menu, nullptr) << tag;
            ASSERT_GT(menu->getNbEntries(), 1) << tag;
            const CRect box = menu->getTextBox();
            // The box keeps clear of the arrow at the right of the 60-pixel menu.
            EXPECT_LE(box.right, menu->getViewSize().right - 12.);
            for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
                const std::string entry = menu->getEntry(i)->getTitle();
                SCOPED_TRACE(entry);
                CDrawContext context = measure.context();
                // The fit may shrink the font but must keep the whole title unchanged, not below
                // the minimum size, in the menu's own font name, with the inked pixels inside the
                // text box.
                const TextFit fit = menu->fitEntryText(context, entry);
                EXPECT_TRUE(fit.whole);
                EXPECT_EQ(fit.text, entry);
                EXPECT_TRUE(inkInside(fit.ink, box)) << describe(fit.ink) << " outside " << describe(box);
                EXPECT_GE(fit.font->getSize(), COptionMenu::kMinimumTextSize);
                EXPECT_EQ(fit.font->getName(), menu->getFont()->getName());
            }
        }
    }
}

// The page selector is the segment button tagged with the view parameter; it must have one segment
// per page, and each name must fit whole inside its segment's text rectangle.
TEST(MenuText, EveryPageButtonShowsItsWholeNameAtEveryZoom) {
    for (const Zoom& zoom : zooms) {
        SCOPED_TRACE(zoom.name);
        PluginWithEditor plugin;
        openOptions(plugin, zoom);
        const Measure measure(*plugin.frame());
        auto* buttons = plugin.find<CSegmentButton>(static_cast<int32_t>(id::VIEW));
        ASSERT_NE(buttons, nullptr);
        ASSERT_EQ(buttons->getSegmentNames().size(), static_cast<size_t>(page::count));
        for (uint32_t i = 0; i < buttons->getSegmentNames().size(); ++i) {
            SCOPED_TRACE(buttons->getSegmentNames()[i]);
            CDrawContext context = measure.context();
            const TextFit fit = buttons->fitSegmentName(context, i);
            EXPECT_TRUE(fit.whole);
            EXPECT_EQ(fit.text, buttons->getSegmentNames()[i]);
            const CRect box = buttons->getSegmentTextRect(i);
            EXPECT_TRUE(inkInside(fit.ink, box)) << describe(fit.ink) << " outside " << describe(box);
        }
    }
}

TEST(MenuText, TheOpenListShowsEveryEntryWholeAtEveryZoom) {
    for (const Zoom& zoom : zooms) {
        SCOPED_TRACE(zoom.name);
        PluginWithEditor plugin;
        openOptions(plugin, zoom);
        CFrame* frame = plugin.frame();
        // The window's pixel rectangle is mapped back through the inverse transform, so it is in
        // the same view coordinates as the list's entry rectangles; at scale 2, for example, a
        // 400-pixel-wide frame gives a 200-unit-wide content rectangle.
        CRect content(0., 0., frame->getWidth(), frame->getHeight());
        frame->getTransform().inverse().transform(content);
        const Measure measure(*frame);
        for (const ParamID tag : menuTags) {
            auto* menu = plugin.find<COptionMenu>(static_cast<int32_t>(tag));
            ASSERT_NE(menu, nullptr);
            // popup() returns true once the list is shown; the open list is then the frame's modal
            // view.
            ASSERT_TRUE(menu->popup());
            auto* list = dynamic_cast<OptionMenuPopup*>(frame->getModalView());
            ASSERT_NE(list, nullptr);
            for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
                const std::string entry = menu->getEntry(i)->getTitle();
                SCOPED_TRACE(entry);
                const CRect row = list->getEntryTextRect(i);
                // The whole row, not just its text, must lie inside the window, so no entry is cut
                // off at the edge of the screen.
                EXPECT_TRUE(inkInside(list->getEntryRect(i), content)) << describe(list->getEntryRect(i));
                CDrawContext context = measure.context();
                context.setFont(menu->getFont());
                const CRect ink = context.getStringInk(entry, row, kLeftText);
                EXPECT_TRUE(inkInside(ink, row)) << describe(ink) << " outside " << describe(row);
            }
            // Closing the list before the next menu opens lets getModalView return that menu's
            // list rather than this one.
            frame->setModalView(nullptr);
        }
    }
}

// The preset bar sits in the header, so this test opens the editor on whatever page it shows by
// default rather than on the options page.
TEST(MenuText, ThePresetBarShowsEveryNameAndTitleWholeAtEveryZoom) {
    for (const Zoom& zoom : zooms) {
        SCOPED_TRACE(zoom.name);
        PluginWithEditor plugin;
        plugin.setFromHost(id::ScaleGUI, zoom.guiSize);
        PluginEditor& editor = plugin.open();
        editor.setContentScaleFactor(zoom.contentScale);
        CPresetBar* bar = editor.getPresetBar();
        ASSERT_NE(bar, nullptr);
        CFrame* frame = plugin.frame();
        const Measure measure(*frame);
        // The name shown, with the modified marker, in the menu's face.
        CPresetMenu& menu = bar->menu();
        // The menu is filled only on refresh, so menuItems would be stale or empty without this
        // call.
        bar->refreshMenu();
        for (const CPresetBar::MenuItem& item : bar->menuItems()) {
            // The " *" suffix is the longest form of a name, the modified marker, so a name that
            // fits with it also fits without it.
            const std::string shown = item.name + " *";
            SCOPED_TRACE(shown);
            CDrawContext context = measure.context();
            const TextFit fit = menu.fitEntryText(context, shown);
            EXPECT_TRUE(fit.whole);
            EXPECT_TRUE(inkInside(fit.ink, menu.getTextBox())) << describe(fit.ink);
            EXPECT_GE(fit.font->getSize(), COptionMenu::kMinimumTextSize);
        }
        // The buttons' titles.
        for (int tag = CPresetBar::previousTag; tag <= CPresetBar::noTag; ++tag) {
            const CTextButton* button = bar->button(static_cast<CPresetBar::Tag>(tag));
            if (button == nullptr) continue;
            SCOPED_TRACE(button->getTitle());
            CDrawContext context = measure.context();
            context.setFont(getPredefinedFont("~ NormalFont"));
            CRect box = button->getViewSize();
            // The title must clear a one-pixel border inside the button on each side.
            box.inset(1., 1.);
            const CRect ink = context.getStringInk(button->getTitle(), box, kCenterText);
            EXPECT_TRUE(inkInside(ink, box)) << describe(ink) << " outside " << describe(box);
        }
        // The open list: every entry inside the window and its text inside its row.
        CRect content(0., 0., frame->getWidth(), frame->getHeight());
        frame->getTransform().inverse().transform(content);
        // The same check as for the option menus, but on the preset menu's list, which holds every
        // factory and user preset.
        ASSERT_TRUE(menu.popup());
        auto* list = dynamic_cast<OptionMenuPopup*>(frame->getModalView());
        ASSERT_NE(list, nullptr);
        for (int32_t i = 0; i < menu.getNbEntries(); ++i) {
            const std::string entry = menu.getEntry(i)->getTitle();
            SCOPED_TRACE(entry);
            const CRect row = list->getEntryTextRect(i);
            EXPECT_TRUE(inkInside(list->getEntryRect(i), content)) << describe(list->getEntryRect(i));
            CDrawContext context = measure.context();
            context.setFont(menu.getFont());
            const CRect ink = context.getStringInk(entry, row, kLeftText);
            EXPECT_TRUE(inkInside(ink, row)) << describe(ink) << " outside " << describe(row);
        }
        // Closes the list so the next zoom's plug-in starts with no modal view.
        frame->setModalView(nullptr);
    }
}

}  // namespace
}  // namespace EditorTest
