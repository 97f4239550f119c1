/*
 * Builds the row of four buttons that file-slot pages share and routes their presses: Load opens a
 * file dialog, < and > step through files, and Built-in sets the side's choice parameter to 0.
 * Subclasses supply loadFile, stepFile and currentPath, and add text lines below the buttons with
 * addLine. A load or step that returns empty text switches the choice to 1, and refreshView then
 * redraws. The remembered folder lives wherever the Kind points, so panels sharing it share the
 * folder.
 */
#include "editor/FileSlotPanel.h"

#include "ui/FileSelector.h"
#include "ui/ShortenedLabel.h"

#include <filesystem>

namespace VSTGUI {

namespace {

constexpr double rowHeight = 22.0;
constexpr CColor lightGrey{200, 200, 200, 255};
constexpr CColor darkGrey{80, 80, 80, 255};

// Two stops of the same colour give a plain fill through the buttons' gradient setters.
SharedPointer<CGradient> flatFill(const CColor& color) {
    auto gradient = owned(new CGradient);
    gradient->addColorStop(0.0, color);
    gradient->addColorStop(1.0, color);
    return gradient;
}

}  // namespace

FileSlotPanel::FileSlotPanel(const CRect& size, int panelSide, IGUIPluginConnector* editorConnector,
                             const Kind& panelKind)
    : CViewContainer(size), side(panelSide), connector(editorConnector), kind(panelKind) {
    setTransparency(true);
    const char* titles[] = {"Load...", "<", ">", "Built-in"};
    const double buttonWidths[] = {80.0, 30.0, 30.0, 80.0};
    double x = 0.0;
    // The tag also indexes titles and buttonWidths. With 8-pixel gaps the buttons sit at x = 0,
    // 88, 126 and 164, and the last one ends at 244.
    for (int button = loadButton; button <= builtInButton; ++button) {
        auto* control =
            new CTextButton(CRect(x, 0.0, x + buttonWidths[button], rowHeight), this, button, titles[button]);
        control->setFont(getPredefinedFont("~ NormalFontSmall"));
        control->setRoundRadius(2.0);
        control->setTextColor(kBlackCColor);
        control->setTextColorHighlighted(kWhiteCColor);
        control->setGradient(flatFill(lightGrey).get());
        control->setGradientHighlighted(flatFill(darkGrey).get());
        addView(control);
        x += buttonWidths[button] + 8.0;
    }
}

FileSlotPanel::~FileSlotPanel() {
    // A dialog that is still open holds a callback that captures this panel and calls load on it.
    if (dialog) dialog->cancel();
}

CTextLabel* FileSlotPanel::addLine(double top, double bottom, const CColor& color, const char* font) {
    // top and bottom count rows: 1.3 to 2.3 gives a label from 28.6 to 50.6 pixels, as wide as the
    // panel.
    auto* label = new CShortenedLabel(CRect(0.0, top * rowHeight, getViewSize().getWidth(), bottom * rowHeight));
    label->setFont(getPredefinedFont(font));
    label->setFontColor(color);
    label->setHoriAlign(kLeftText);
    label->setStyle(kNoFrame);
    label->setTransparency(true);
    addView(label);
    return label;
}

void FileSlotPanel::addMessageLine(double top, double bottom) {
    message = addLine(top, bottom, CColor(255, 110, 90, 255), "~ NormalFontSmall");
}

std::string FileSlotPanel::noDialogText() {
    return std::string("No file dialog: install ") + CNewFileSelector::kProgram + " to choose a file";
}

void FileSlotPanel::openFileDialog() {
    if (fileDialog()) return;
    if (!CNewFileSelector::programAvailable()) {
        message->setText(noDialogText());
        invalid();
        return;
    }
    dialog = owned(CNewFileSelector::create(getFrame(), CNewFileSelector::kSelectFile));
    dialog->setTitle(kind.dialogTitles[side]);
    dialog->setFileFilter(kind.filterName, kind.filterPatterns);
    const std::string current = currentPath();
    // The current file's folder comes first. Without one, the last folder chosen for this kind is
    // used, and an empty folder leaves the dialog at its own starting place.
    const std::string folder =
        current.empty() ? *kind.lastFolder : std::filesystem::path(current).parent_path().string();
    if (!folder.empty()) dialog->setInitialPath((folder + "/").c_str());
    const bool started = dialog->run([this](CNewFileSelector* selector) {
        // A cancelled dialog selects nothing, so it changes neither the remembered folder nor the
        // slot.
        if (selector->getNumSelectedFiles() == 0) return;
        const std::string chosen = selector->getSelectedFile(0);
        *kind.lastFolder = std::filesystem::path(chosen).parent_path().string();
        load(chosen);
    });
    // run can fail even after the program was found; the same hint is shown in that case.
    if (!started) {
        message->setText(noDialogText());
        invalid();
    }
}

// Without a connector the choice reads 0.
double FileSlotPanel::sideChoice() const { return connector ? connector->plainValueOf(kind.choiceIDs[side]) : 0.0; }

void FileSlotPanel::setSideChoice(double plain) {
    if (!connector) return;
    const std::uint32_t id = kind.choiceIDs[side];
    // One gesture of its own: the panel's buttons are not the editor's bound controls.
    connector->beginParameterEdit(id);
    connector->editorParameterChanged(id, plain, plain);  // a two-entry list: plain index = normalised
    connector->endParameterEdit(id);
}

void FileSlotPanel::load(const std::string& path) {
    if (path.empty()) return;
    // An empty result means success; on failure the choice is left as it was.
    if (loadFile(path).empty()) setSideChoice(1.0);
    refreshView();
}

void FileSlotPanel::step(int direction) {
    if (stepFile(direction).empty()) setSideChoice(1.0);
    refreshView();
}

void FileSlotPanel::valueChanged(CControl* control) {
    // Values below 0.5, including the 0 written back here, are ignored, so each press acts only
    // once.
    if (control == nullptr || control->getValue() < 0.5f) return;
    control->setValue(0.f);
    switch (control->getTag()) {
        case loadButton:
            openFileDialog();
            break;
        case previousButton:
            step(-1);
            break;
        case nextButton:
            step(1);
            break;
        case builtInButton:
            setSideChoice(0.0);
            break;
        default:
            break;
    }
}

}  // namespace VSTGUI
