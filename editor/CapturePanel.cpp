/*
 * Fills one side's file slot with capture text and wires the slot's load and step hooks to the
 * core's capture access, which stays null until deliverMessage hands it over. The timer calls
 * refreshView, which compares the access's generation counter and the side's play choice with what
 * was last shown. Only when one of them differs does it rebuild the name, model, description and
 * message lines from a fresh CaptureView.
 */
#include "editor/CapturePanel.h"

#include "parameters/ControlIds.h"

#include <cstdio>

namespace VSTGUI {

namespace {

constexpr CColor lightGrey{200, 200, 200, 255};

}  // namespace

std::string CapturePanel::lastFolder;

// The slot kind supplies the per-side dialog titles, the file filter, the per-side choice
// parameters, and a folder that both sides share.
CapturePanel::CapturePanel(const CRect& size, int panelSide, IGUIPluginConnector* editorConnector)
    : FileSlotPanel(size, panelSide, editorConnector,
                    {{"Load Left Capture", "Load Right Capture"},
                     "Captures",
                     "*.nam *.NAM",
                     {controlID::m_uAmpL, controlID::m_uAmpR},
                     &lastFolder}) {
    name = addLine(1.3, 2.3, kWhiteCColor, "~ NormalFont");
    model = addLine(2.3, 3.2, lightGrey, "~ NormalFontSmall");
    about = addLine(3.2, 4.1, lightGrey, "~ NormalFontSmall");
    addMessageLine(4.1, 5.0);
    name->setText("Built-in amplifier: no capture loaded");
}

std::string CapturePanel::loadFile(const std::string& path) {
    // Without a capture access the result is non-empty, which the slot treats as a failure, so the
    // side's choice is left alone.
    return captures ? captures->loadCapture(side, path) : "no captures";
}

std::string CapturePanel::stepFile(int direction) {
    return captures ? captures->stepCapture(side, direction) : "no captures";
}

std::string CapturePanel::currentPath() const { return captures ? captures->captureView(side).path : std::string(); }

void CapturePanel::deliverMessage(void* access) {
    captures = static_cast<ICaptureAccess*>(access);
    // Clearing shownOnce forces the next refresh to redraw, even if the generation and choice
    // match those shown from the previous access.
    shownOnce = false;
    refreshView();
}

void CapturePanel::refreshView() {
    if (!captures) return;
    const std::uint32_t generation = captures->captureGeneration();
    // Choice 1, set after a successful load or step, means the capture plays; 0 means the built-in
    // amplifier plays.
    const bool playing = sideChoice() >= 0.5;
    if (shownOnce && generation == shownGeneration && playing == shownPlaying) return;
    shownGeneration = generation;
    shownPlaying = playing;
    shownOnce = true;
    showView();
}

std::string CapturePanel::modelLineFor(const CaptureView& view) {
    if (!view.loaded) return {};
    char text[160];
    // A 48000 Hz model prints as "48 kHz" through %g; any text past 159 characters is cut off.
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

}  // namespace VSTGUI
