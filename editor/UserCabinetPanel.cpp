/*
 * Shows and changes one side's user cabinet impulse. The file slot base supplies the buttons and
 * the dialog and calls loadFile, stepFile and currentPath; these go to the ICabinetImpulseAccess
 * that the core hands over in deliverMessage. On each refresh the panel redraws its name, note and
 * message lines only when the impulse generation or the side's built-in model has changed. Without
 * an access, the actions report "no impulses" and nothing is redrawn.
 */
#include "editor/UserCabinetPanel.h"

#include <cmath>
#include <cstdio>
#include "parameters/AmpParameterTable.h"
#include "parameters/ControlIds.h"

namespace VSTGUI {

namespace {

constexpr CColor lightGrey{200, 200, 200, 255};

std::string secondsText(double seconds) {
    char text[32];
    // Below one second the time is shown as whole milliseconds, otherwise as seconds with two
    // decimals: 0.25 gives "250 ms" and 1.5 gives "1.50 s".
    if (seconds < 1.0) std::snprintf(text, sizeof text, "%.0f ms", seconds * 1000.0);
    else std::snprintf(text, sizeof text, "%.2f s", seconds);
    return text;
}

/// The entry `index` of the built-in cabinets' list ("BR60", ...).
std::string cabinetModelName(int index) {
    // Walks the comma-separated list, so index 2 skips two commas. An index past the last entry
    // gives "?", and the last entry runs to the end of the text.
    const std::string entries = cabinetModelEntries;
    size_t start = 0;
    for (int i = 0; i < index && start != std::string::npos; ++i) {
        start = entries.find(',', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return "?";
    return entries.substr(start, entries.find(',', start) - start);
}

// Indexed by side: 0 is left and 1 is right.
constexpr std::uint32_t modelIDs[2] = {controlID::m_uToneL, controlID::m_uToneR};

}  // namespace

std::string UserCabinetPanel::lastFolder;

UserCabinetPanel::UserCabinetPanel(const CRect& size, int panelSide, IGUIPluginConnector* editorConnector)
    : FileSlotPanel(size, panelSide, editorConnector,
                    {{"Load Left Cabinet Impulse", "Load Right Cabinet Impulse"},
                     "Audio files",
                     "*.wav *.WAV *.flac *.FLAC *.aif *.aiff *.AIF *.AIFF *.ogg *.OGG *.w64 *.caf",
                     {controlID::m_uCabinetL, controlID::m_uCabinetR},
                     &lastFolder}) {
    name = addLine(1.5, 2.5, kWhiteCColor, "~ NormalFont");
    note = addLine(2.6, 3.6, lightGrey, "~ NormalFontSmall");
    addMessageLine(3.7, 4.7);
    name->setText("Built-in cabinet: no impulse loaded");
}

std::string UserCabinetPanel::loadFile(const std::string& path) {
    return impulses ? impulses->loadCabinetImpulse(side, path) : "no impulses";
}

std::string UserCabinetPanel::stepFile(int direction) {
    return impulses ? impulses->stepCabinetImpulse(side, direction) : "no impulses";
}

std::string UserCabinetPanel::currentPath() const {
    return impulses ? impulses->cabinetImpulseView(side).path : std::string();
}

void UserCabinetPanel::deliverMessage(void* access) {
    impulses = static_cast<ICabinetImpulseAccess*>(access);
    // Clearing shownOnce makes the next refresh redraw even when nothing has changed.
    shownOnce = false;
    refreshView();
}

int UserCabinetPanel::builtInModel() const {
    if (!connector) return -1;
    // A side set to its user impulse with a file loaded plays that file and gives -1. Otherwise
    // the model parameter's plain value is rounded to the built-in cabinet's index.
    const bool user = sideChoice() >= 0.5;
    if (user && impulses && impulses->cabinetImpulseView(side).loaded) return -1;
    return static_cast<int>(std::lround(connector->plainValueOf(modelIDs[side])));
}

void UserCabinetPanel::refreshView() {
    if (!impulses) return;
    const std::uint32_t generation = impulses->cabinetImpulseGeneration();
    const int model = builtInModel();
    // Nothing is redrawn while both the generation and the model are as last shown.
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
    // The 1e-9 margin keeps rounding from reporting a cut. A 2.5 s file kept at 1.0 s adds "; cut
    // to 1.00 s of 2.50 s".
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

}  // namespace VSTGUI
