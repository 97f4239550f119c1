/*
 * Parses the embedded description once per process, both through the toolkit and as a raw XML
 * document, and keeps each for the whole run so the references handed out stay valid in every
 * test. Parameter lookups search the amplifier table and, for names, then the extension table.
 * kindOf and flatten turn a built view tree into flat records with rectangles in the root's
 * coordinates. DefaultsController fills each control from its table row as the toolkit gives it a
 * tag, and EditorFrame builds the "Editor" template into an off-screen frame with that controller,
 * so any control found there already shows its default.
 */
#include "tests/resources/DescriptionFixture.h"

#include "parameters/Tapers.h"
#include "resources/PluginGuiDescription.h"

#include <gtest/gtest.h>

#include <functional>

namespace ResourcesTest {

UIDescription& description() {
    // The lambda runs only on the first call, and the object is never deleted, so the returned
    // reference outlives every test that holds it.
    static UIDescription* parsed = [] {
        const std::string_view bytes = pluginGuiDescription();
        auto* d = new UIDescription(bytes.data(), bytes.size());
        // parse() is called before the first caller sees the object;
        // ParsesWithItsColoursGradientsSettingsAndEditorSize checks parse() on a copy of its own.
        d->parse();
        return d;
    }();
    return *parsed;
}

const pugi::xml_document& descriptionXml() {
    static const pugi::xml_document* document = [] {
        auto* d = new pugi::xml_document;
        const std::string_view bytes = pluginGuiDescription();
        d->load_buffer(bytes.data(), bytes.size());
        return d;
    }();
    return *document;
}

const AmpParameterRow* findParameter(const std::string& name) {
    // A linear search in table order, so if two rows share a name the earlier one is returned.
    for (const AmpParameterRow& row : ampParameterRows)
        if (name == row.name) return &row;
    return nullptr;
}

const AmpParameterRow* findParameter(uint32_t id) {
    for (const AmpParameterRow& row : ampParameterRows)
        if (row.controlID == id) return &row;
    return nullptr;
}

int32_t idOf(const std::string& parameterName) {
    // Amplifier rows are searched before extension rows, so a name present in both tables resolves
    // to the amplifier row's id.
    if (const AmpParameterRow* row = findParameter(parameterName)) return static_cast<int32_t>(row->controlID);
    for (const ExtensionParameterRow& row : extensionParameterRows())
        if (parameterName == row.name) return static_cast<int32_t>(row.controlID);
    // ADD_FAILURE marks the current test failed without stopping it; the caller goes on with -1,
    // the same value flatten gives a view with no tag.
    ADD_FAILURE() << "no parameter " << parameterName;
    return -1;
}

const char* kindName(ViewKind kind) {
    switch (kind) {
        case ViewKind::container:
            return "CViewContainer";
        case ViewKind::switchContainer:
            return "UIViewSwitchContainer";
        case ViewKind::label:
            return "CTextLabel";
        case ViewKind::edit:
            return "CTextEdit";
        case ViewKind::knob:
            return "CAnimKnob";
        case ViewKind::onOff:
            return "COnOffButton";
        case ViewKind::menu:
            return "COptionMenu";
        case ViewKind::textButton:
            return "CTextButton";
        case ViewKind::segmentButton:
            return "CSegmentButton";
        case ViewKind::other:
            break;
    }
    // Reached for ViewKind::other and for any value outside the enum.
    return "other";
}

ViewKind kindOf(const CView* view) {
    // Most derived first: an edit is a label, a switch container is a container.
    if (dynamic_cast<const CTextEdit*>(view)) return ViewKind::edit;
    if (dynamic_cast<const CTextLabel*>(view)) return ViewKind::label;
    if (dynamic_cast<const COptionMenu*>(view)) return ViewKind::menu;
    if (dynamic_cast<const CAnimKnob*>(view)) return ViewKind::knob;
    if (dynamic_cast<const COnOffButton*>(view)) return ViewKind::onOff;
    if (dynamic_cast<const CTextButton*>(view)) return ViewKind::textButton;
    if (dynamic_cast<const CSegmentButton*>(view)) return ViewKind::segmentButton;
    if (dynamic_cast<const UIViewSwitchContainer*>(view)) return ViewKind::switchContainer;
    if (dynamic_cast<const CViewContainer*>(view)) return ViewKind::container;
    // A view matching none of the casts, such as a plain CView, ends up here.
    return ViewKind::other;
}

namespace {

// Walks depth first, each view before its children, and offset is the container's top-left in root
// coordinates. Example: a group at (95, 260) holding a knob at (10, 13) records the knob at (105,
// 273).
void collect(const CViewContainer& container, const CPoint& offset, std::vector<ViewRecord>& records) {
    for (uint32_t i = 0; i < container.getNbViews(); ++i) {
        const CView* view = container.getView(i);
        CRect rect = view->getViewSize();
        rect.offset(offset.x, offset.y);
        // Starts with tag -1 and empty text; only controls overwrite the tag, and only labels
        // (edits included) and text buttons overwrite the text.
        ViewRecord record{kindOf(view), rect, -1, {}, view};
        if (const auto* control = dynamic_cast<const CControl*>(view)) record.tag = control->getTag();
        if (const auto* label = dynamic_cast<const CTextLabel*>(view)) record.text = label->getText();
        if (const auto* button = dynamic_cast<const CTextButton*>(view)) record.text = button->getTitle();
        records.push_back(record);
        // rect already holds the offset, so its top-left is the nested container's origin in root
        // coordinates, and nesting adds up level by level.
        if (const auto* inner = dynamic_cast<const CViewContainer*>(view)) collect(*inner, rect.getTopLeft(), records);
    }
}

}  // namespace

std::vector<ViewRecord> flatten(const CViewContainer& root) {
    std::vector<ViewRecord> records;
    collect(root, CPoint(0, 0), records);
    return records;
}

// The toolkit calls this as each control gets its tag while a view is built. Tags without an
// amplifier row, such as the special tags or extension ids, keep what the description gives them.
void DefaultsController::controlTagDidChange(CControl* control) {
    const AmpParameterRow* row = findParameter(static_cast<uint32_t>(control->getTag()));
    if (row == nullptr) return;
    if (auto* menu = dynamic_cast<COptionMenu*>(control)) {
        menu->removeAllEntry();
        // Entries are rebuilt from the row's comma list, so the menu's current index is the row's
        // plain default.
        for (const std::string& entry : splitCommaList(row->entries)) menu->addEntry(entry.c_str());
        menu->setCurrent(static_cast<int32_t>(row->defaultValue));
    } else if (auto* edit = dynamic_cast<CTextEdit*>(control)) {
        edit->setMin(static_cast<float>(row->minimum));
        edit->setMax(static_cast<float>(row->maximum));
        edit->setValue(static_cast<float>(row->defaultValue));
    } else if (row->isList()) {
        control->setValue(static_cast<float>(row->defaultValue));
    } else {
        // Knobs run over 0..1, so the plain default is mapped through the row's taper between its
        // minimum and maximum.
        control->setValueNormalized(
            static_cast<float>(tapers::toNormalized(row->taper, row->defaultValue, row->minimum, row->maximum)));
    }
}

namespace {

// Depth first; a view is tested as a control before its children are searched, and the first match
// in child order is returned.
CControl* searchControl(const CViewContainer& container, int32_t tag) {
    for (uint32_t i = 0; i < container.getNbViews(); ++i) {
        CView* view = container.getView(i);
        if (auto* control = dynamic_cast<CControl*>(view); control && control->getTag() == tag) return control;
        if (auto* inner = dynamic_cast<CViewContainer*>(view))
            if (CControl* found = searchControl(*inner, tag)) return found;
    }
    return nullptr;
}

}  // namespace

EditorFrame::EditorFrame(double frameZoom) : zoom(frameZoom) {
    CView* editor = description().createView("Editor", &controller);
    // The frame's size is the editor's 890 x 525 scaled by zoom (1335 x 787.5 at 1.5), and the
    // transform scales drawing so children keep the description's coordinates.
    frame = new CFrame(CRect(0, 0, 890 * zoom, 525 * zoom), &controller);
    frame->setTransform(CGraphicsTransform().scale(zoom, zoom));
    if (editor) frame->addView(editor);
    // The page buttons are found by the view-page tag; pageButtons stays null when the cast fails.
    pageButtons = dynamic_cast<CSegmentButton*>(findControl(controlID::m_uVIEW));
}

EditorFrame::~EditorFrame() { frame->close(); }

void EditorFrame::showPage(int32_t index) {
    pageButtons->setValue(static_cast<float>(index));
    // setValue only stores the value; valueChanged passes it on as a click does, which is what
    // makes the page area switch its template.
    pageButtons->valueChanged();
}

// Searches the whole frame, which holds only the page now shown, the preset bar and the page
// buttons.
CControl* EditorFrame::findControl(int32_t tag) const { return searchControl(*frame, tag); }

}  // namespace ResourcesTest
