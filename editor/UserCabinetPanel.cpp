#include "editor/UserCabinetPanel.h"

#include "parameters/AmpParameterTable.h"
#include "parameters/ControlIds.h"
#include "ui/FileSelector.h"
#include "ui/ShortenedLabel.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace VSTGUI {

namespace {

constexpr double rowHeight = 22.0;
constexpr CColor lightGrey{200, 200, 200, 255};
constexpr CColor darkGrey{80, 80, 80, 255};

SharedPointer<CGradient> flatFill(const CColor& color) {
    auto gradient = owned(new CGradient);
    gradient->addColorStop(0.0, color);
    gradient->addColorStop(1.0, color);
    return gradient;
}

CTextLabel* makeLabel(const CRect& size, const CColor& color, const char* font) {
    auto* label = new CShortenedLabel(size);
    label->setFont(getPredefinedFont(font));
    label->setFontColor(color);
    label->setHoriAlign(kLeftText);
    label->setStyle(kNoFrame);
    label->setTransparency(true);
    return label;
}

std::string secondsText(double seconds) {
    char text[32];
    if (seconds < 1.0) std::snprintf(text, sizeof text, "%.0f ms", seconds * 1000.0);
    else std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

/// The entry `index` of the built-in cabinets' list ("BR60", ...).
std::string cabinetModelName(int index) {
    const std::string entries = cabinetModelEntries;
    size_t start = 0;
    for (int i = 0; i < index && start != std::string::npos; ++i) {
        start = entries.find(',', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return "?";
    return entries.substr(start, entries.find(',', start) - start);
}

constexpr std::uint32_t choiceIDs[2] = {controlID::m_uCabinetL, controlID::m_uCabinetR};
constexpr std::uint32_t modelIDs[2] = {controlID::m_uToneL, controlID::m_uToneR};

}  // namespace

std::string UserCabinetPanel::lastFolder;

UserCabinetPanel::UserCabinetPanel(const CRect& size, int panelSide, IGUIPluginConnector* editorConnector)
    : CViewContainer(size), side(panelSide), connector(editorConnector) {
    setTransparency(true);
    const double width = size.getWidth();
    const char* titles[] = {"Load...", "<", ">", "Built-in"};
    const double buttonWidths[] = {80.0, 30.0, 30.0, 80.0};
    double x = 0.0;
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
    name = makeLabel(CRect(0.0, 1.5 * rowHeight, width, 2.5 * rowHeight), kWhiteCColor, "~ NormalFont");
    note = makeLabel(CRect(0.0, 2.6 * rowHeight, width, 3.6 * rowHeight), lightGrey, "~ NormalFontSmall");
    message =
        makeLabel(CRect(0.0, 3.7 * rowHeight, width, 4.7 * rowHeight), CColor(255, 110, 90, 255), "~ NormalFontSmall");
    addView(name);
    addView(note);
    addView(message);
    name->setText("Built-in cabinet: no impulse loaded");
}

UserCabinetPanel::~UserCabinetPanel() {
    if (dialog) dialog->cancel();
}

std::string UserCabinetPanel::noDialogText() {
    return std::string("No file dialog: install ") + CNewFileSelector::kProgram + " to choose a file";
}

void UserCabinetPanel::openFileDialog() {
    if (fileDialog()) return;
    if (!CNewFileSelector::programAvailable()) {
        message->setText(noDialogText());
        invalid();
        return;
    }
    dialog = owned(CNewFileSelector::create(getFrame(), CNewFileSelector::kSelectFile));
    dialog->setTitle(side == 0 ? "Load Left Cabinet Impulse" : "Load Right Cabinet Impulse");
    dialog->setFileFilter("Audio files", "*.wav *.WAV *.flac *.FLAC *.aif *.aiff *.AIF *.AIFF *.ogg *.OGG *.w64 *.caf");
    const std::string current = impulses ? impulses->cabinetImpulseView(side).path : std::string();
    const std::string folder = current.empty() ? lastFolder : std::filesystem::path(current).parent_path().string();
    if (!folder.empty()) dialog->setInitialPath((folder + "/").c_str());
    const bool started = dialog->run([this](CNewFileSelector* selector) {
        if (selector->getNumSelectedFiles() == 0) return;
        const std::string chosen = selector->getSelectedFile(0);
        lastFolder = std::filesystem::path(chosen).parent_path().string();
        load(chosen);
    });
    if (!started) {
        message->setText(noDialogText());
        invalid();
    }
}

void UserCabinetPanel::deliverMessage(void* access) {
    impulses = static_cast<ICabinetImpulseAccess*>(access);
    shownOnce = false;
    refreshView();
}

int UserCabinetPanel::builtInModel() const {
    if (!connector) return -1;
    const bool user = connector->plainValueOf(choiceIDs[side]) >= 0.5;
    if (user && impulses && impulses->cabinetImpulseView(side).loaded) return -1;
    return static_cast<int>(std::lround(connector->plainValueOf(modelIDs[side])));
}

void UserCabinetPanel::refreshView() {
    if (!impulses) return;
    const std::uint32_t generation = impulses->cabinetImpulseGeneration();
    const int model = builtInModel();
    if (shownOnce && generation == shownGeneration && model == shownModel) return;
    shownGeneration = generation;
    shownModel = model;
    shownOnce = true;
    showView();
}

std::string UserCabinetPanel::noteFor(const CabinetImpulseView& view) {
    if (!view.loaded) return {};
    std::string text = std::to_string(view.fileRate) + " Hz, " + secondsText(view.keptSeconds);
    if (view.fileChannels > 1)
        text += "; first channel of " + std::to_string(view.fileChannels) + " (the others are not used)";
    if (view.fileSeconds > view.keptSeconds + 1e-9)
        text += "; cut to " + secondsText(view.keptSeconds) + " of " + secondsText(view.fileSeconds);
    return text;
}

void UserCabinetPanel::showView() {
    const CabinetImpulseView view = impulses->cabinetImpulseView(side);
    const int model = builtInModel();
    if (model < 0) name->setText(view.name);
    else if (view.loaded) name->setText("Built-in cabinet " + cabinetModelName(model) + " (" + view.name + " loaded)");
    else name->setText("Built-in cabinet " + cabinetModelName(model) + ": no impulse loaded");
    note->setText(noteFor(view));
    message->setText(view.message);
    invalid();
}

void UserCabinetPanel::setSideChoice(double plain) {
    if (!connector) return;
    const std::uint32_t id = side == 0 ? controlID::m_uCabinetL : controlID::m_uCabinetR;
    // One gesture of its own: the panel's buttons are not the editor's bound controls.
    connector->beginParameterEdit(id);
    connector->editorParameterChanged(id, plain, plain);  // a two-entry list: plain index = normalised
    connector->endParameterEdit(id);
}

void UserCabinetPanel::load(const std::string& path) {
    if (!impulses || path.empty()) return;
    if (impulses->loadCabinetImpulse(side, path).empty()) setSideChoice(1.0);
    refreshView();
}

void UserCabinetPanel::step(int direction) {
    if (!impulses) return;
    if (impulses->stepCabinetImpulse(side, direction).empty()) setSideChoice(1.0);
    refreshView();
}

void UserCabinetPanel::valueChanged(CControl* control) {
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
