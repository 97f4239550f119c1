// Fixtures for the tests of the embedded user-interface description: the description parsed by
// the toolkit and as plain XML, the parameter table's rows by name, flattened view trees and an
// off-screen editor whose controls show their parameters' defaults.
#pragma once

#include "parameters/ExtensionParameterTable.h"
#include "ui/VSTGUI.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace ResourcesTest {

using namespace VSTGUI;

/// The embedded description, parsed by the toolkit (once).
UIDescription& description();
/// The embedded description as an XML document (once), for what the toolkit does not expose:
/// the order of the tags and the raw attributes.
const pugi::xml_document& descriptionXml();

/// The parameter table's row of a name ("Volume", "ToneL", "Scale GUI") or of an id; null when none.
const AmpParameterRow* findParameter(const std::string& name);
const AmpParameterRow* findParameter(uint32_t id);
/// The control id of a parameter name (an amplifier row's, or an extension row's member name such as
/// "GateThreshold"); -1 (and a test failure) when no table has such a name.
int32_t idOf(const std::string& parameterName);

/// The kinds of view the description uses.
enum class ViewKind { container, switchContainer, label, edit, knob, onOff, menu, textButton, segmentButton, other };
const char* kindName(ViewKind kind);
ViewKind kindOf(const CView* view);

/// One view of a tree: its kind, its rectangle in the coordinates of the tree's root, its tag and
/// its text (labels, edits, buttons).
struct ViewRecord {
    ViewKind kind;
    CRect rect;
    int32_t tag;
    std::string text;
    const CView* view;
};
/// Every view below `root` (not `root` itself), depth first.
std::vector<ViewRecord> flatten(const CViewContainer& root);

/// Builds views without taking part in anything.
class QuietController : public IController, public VSTGUIEditorInterface {
public:
    void valueChanged(CControl*) override {}
    int32_t getKnobMode() const override { return kLinearMode; }
};

/// Gives each control its parameter's default as it gets its tag: knobs the normalised default,
/// value fields the plain default, menus their entries, switches their entry.
class DefaultsController : public QuietController {
public:
    void controlTagDidChange(CControl* control) override;
};

/// The "Editor" template in an off-screen frame at a zoom.
struct EditorFrame {
    explicit EditorFrame(double zoom = 1.0);
    ~EditorFrame();
    EditorFrame(const EditorFrame&) = delete;
    EditorFrame& operator=(const EditorFrame&) = delete;

    /// Shows page `index` as a click on the page buttons does.
    void showPage(int32_t index);
    /// The first control with that tag in the frame (the shown page and the page buttons).
    CControl* findControl(int32_t tag) const;

    DefaultsController controller;
    CFrame* frame{nullptr};
    CSegmentButton* pageButtons{nullptr};
    double zoom;
};

}  // namespace ResourcesTest
