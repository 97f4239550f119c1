#include "editor/UserCabinetPanel.h"

#include "parameters/ControlIds.h"
#include "ui/FileSelector.h"

#include <cmath>
#include <cstdio>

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
    auto* label = new CTextLabel(size);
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

}  // namespace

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
    name->setText("Built-in cabinet only: no impulse loaded");
}

void UserCabinetPanel::deliverMessage(void* access) {
    impulses = static_cast<ICabinetImpulseAccess*>(access);
    shownOnce = false;
    refreshView();
}

void UserCabinetPanel::refreshView() {
    if (!impulses) return;
    const std::uint32_t generation = impulses->cabinetImpulseGeneration();
    if (shownOnce && generation == shownGeneration) return;
    shownGeneration = generation;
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
    name->setText(view.loaded ? view.name : "Built-in cabinet only: no impulse loaded");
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
        case loadButton: {
            const auto selector = owned(CNewFileSelector::create(getFrame(), CNewFileSelector::kSelectFile));
            selector->setTitle(side == 0 ? "Load Left Cabinet Impulse" : "Load Right Cabinet Impulse");
            selector->setFileFilter("Audio files",
                                    "*.wav *.WAV *.flac *.FLAC *.aif *.aiff *.AIF *.AIFF *.ogg *.OGG *.w64 *.caf");
            if (impulses) {
                const std::string current = impulses->cabinetImpulseView(side).path;
                if (!current.empty()) selector->setInitialPath(current.c_str());
            }
            if (selector->runModal() && selector->getNumSelectedFiles() > 0) load(selector->getSelectedFile(0));
            break;
        }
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
