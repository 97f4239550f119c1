#include "editor/CapturePanel.h"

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
constexpr std::uint32_t choiceIDs[2] = {controlID::m_uAmpL, controlID::m_uAmpR};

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

}  // namespace

std::string CapturePanel::lastFolder;

CapturePanel::CapturePanel(const CRect& size, int panelSide, IGUIPluginConnector* editorConnector)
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
    name = makeLabel(CRect(0.0, 1.3 * rowHeight, width, 2.3 * rowHeight), kWhiteCColor, "~ NormalFont");
    model = makeLabel(CRect(0.0, 2.3 * rowHeight, width, 3.2 * rowHeight), lightGrey, "~ NormalFontSmall");
    about = makeLabel(CRect(0.0, 3.2 * rowHeight, width, 4.1 * rowHeight), lightGrey, "~ NormalFontSmall");
    message =
        makeLabel(CRect(0.0, 4.1 * rowHeight, width, 5.0 * rowHeight), CColor(255, 110, 90, 255), "~ NormalFontSmall");
    addView(name);
    addView(model);
    addView(about);
    addView(message);
    name->setText("Built-in amplifier: no capture loaded");
}

CapturePanel::~CapturePanel() {
    if (dialog) dialog->cancel();
}

void CapturePanel::openFileDialog() {
    if (dialog && dialog->isRunning()) return;
    const std::string noDialog =
        std::string("No file dialog: install ") + CNewFileSelector::kProgram + " to choose a file";
    if (!CNewFileSelector::programAvailable()) {
        message->setText(noDialog);
        invalid();
        return;
    }
    dialog = owned(CNewFileSelector::create(getFrame(), CNewFileSelector::kSelectFile));
    dialog->setTitle(side == 0 ? "Load Left Capture" : "Load Right Capture");
    dialog->setFileFilter("Captures", "*.nam *.NAM");
    const std::string current = captures ? captures->captureView(side).path : std::string();
    const std::string folder = current.empty() ? lastFolder : std::filesystem::path(current).parent_path().string();
    if (!folder.empty()) dialog->setInitialPath((folder + "/").c_str());
    const bool started = dialog->run([this](CNewFileSelector* selector) {
        if (selector->getNumSelectedFiles() == 0) return;
        const std::string chosen = selector->getSelectedFile(0);
        lastFolder = std::filesystem::path(chosen).parent_path().string();
        load(chosen);
    });
    if (!started) {
        message->setText(noDialog);
        invalid();
    }
}

void CapturePanel::deliverMessage(void* access) {
    captures = static_cast<ICaptureAccess*>(access);
    shownOnce = false;
    refreshView();
}

bool CapturePanel::playsCapture() const { return connector && connector->plainValueOf(choiceIDs[side]) >= 0.5; }

void CapturePanel::refreshView() {
    if (!captures) return;
    const std::uint32_t generation = captures->captureGeneration();
    const bool playing = playsCapture();
    if (shownOnce && generation == shownGeneration && playing == shownPlaying) return;
    shownGeneration = generation;
    shownPlaying = playing;
    shownOnce = true;
    showView();
}

std::string CapturePanel::modelLineFor(const CaptureView& view) {
    if (!view.loaded) return {};
    char text[160];
    std::snprintf(text, sizeof text, "%s, %g kHz, levelled %+.1f dB, %s", view.architecture.c_str(),
                  view.modelRate / 1000.0, view.levellingDb, view.hasSize ? "Size picks a submodel" : "no Size");
    return text;
}

std::string CapturePanel::aboutLineFor(const CaptureView& view) {
    std::string line;
    auto add = [&line](const char* label, const std::string& value) {
        if (value.empty()) return;
        line += (line.empty() ? "" : ", ") + std::string(label) + value;
    };
    add("", view.name);
    add("by ", view.modeledBy);
    add("", view.gear);
    add("", view.toneType);
    return line;
}

void CapturePanel::showView() {
    const CaptureView view = captures->captureView(side);
    if (!view.loaded) name->setText("Built-in amplifier: no capture loaded");
    else if (shownPlaying)
        name->setText(view.fileName +
                      (view.latency > 0 ? " (resampled, " + std::to_string(view.latency) + " samples late)" : ""));
    else name->setText("Built-in amplifier (" + view.fileName + " loaded)");
    model->setText(modelLineFor(view));
    about->setText(aboutLineFor(view));
    message->setText(view.message);
    invalid();
}

void CapturePanel::setSideChoice(double plain) {
    if (!connector) return;
    const std::uint32_t id = choiceIDs[side];
    // One gesture of its own: the panel's buttons are not the editor's bound controls.
    connector->beginParameterEdit(id);
    connector->editorParameterChanged(id, plain, plain);  // a two-entry list: plain index = normalised
    connector->endParameterEdit(id);
}

void CapturePanel::load(const std::string& path) {
    if (!captures || path.empty()) return;
    if (captures->loadCapture(side, path).empty()) setSideChoice(1.0);
    refreshView();
}

void CapturePanel::step(int direction) {
    if (!captures) return;
    if (captures->stepCapture(side, direction).empty()) setSideChoice(1.0);
    refreshView();
}

void CapturePanel::valueChanged(CControl* control) {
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
