// The core's user cabinet impulses: their records in the project state, the editor's and the host's
// access to them, and which side plays one (the audio side is UserCabinetStage, run by runCabinet).
#include "core/PluginCore.h"

#include "cabinet/user/ImpulseFolder.h"
#include "cabinet/user/UserImpulseRecord.h"
#include "shell/Connectors.h"

#include <algorithm>

namespace {

/// The editor's custom views that show a side's impulse, by side.
constexpr const char* panelNames[2] = {"UserCabinetL", "UserCabinetR"};
/// The editor's custom views that show a side's capture, by side.
constexpr const char* capturePanelNames[2] = {"CaptureL", "CaptureR"};
// The cabinet-choice controls, indexed by side like the panel names.
constexpr std::uint32_t choiceIDs[2] = {controlID::m_uCabinetL, controlID::m_uCabinetR};

}  // namespace

bool PluginCore::storedUserSide(int side) const noexcept {
    const PluginParameter* choice = findParameter(choiceIDs[side]);
    // True only when the stored choice is entry 1 and the side holds an impulse. A missing
    // parameter gives false.
    return choice && static_cast<std::int32_t>(choice->getPlainValue()) == 1 && userCabinets.hasImpulse(side);
}

void PluginCore::saveExtensionRecords(std::vector<ExtensionRecord>& records) const {
    // A side without an impulse writes no record. The capture records are appended after the
    // impulse records.
    for (int side = 0; side < UserCabinets::sideCount; ++side)
        if (const auto impulse = userCabinets.impulse(side))
            records.push_back({userImpulseRecordIDs[side], encodeUserImpulseRecord(*impulse)});
    saveCaptureRecords(records);
}

void PluginCore::restoreExtensionRecords(const std::vector<ExtensionRecord>& records) {
    for (int side = 0; side < UserCabinets::sideCount; ++side) {
        // The last record of a side's id counts, as a later value of a control does.
        const auto record = std::find_if(records.rbegin(), records.rend(), [side](const ExtensionRecord& candidate) {
            return candidate.id == userImpulseRecordIDs[side];
        });
        // With no record, the side is cleared, so restoring a project never keeps an impulse
        // loaded earlier.
        if (record == records.rend()) {
            userCabinets.setImpulse(side, nullptr);
            continue;
        }
        std::string problem;
        if (auto impulse = decodeUserImpulseRecord(record->payload, problem))
            userCabinets.setImpulse(side, std::move(impulse));
        else userCabinets.dropImpulse(side, problem);
    }
    restoreCaptureRecords(records);
}

std::string PluginCore::loadCabinetImpulse(int side, const std::string& path) {
    return userCabinets.loadFile(side, path);
}

std::string PluginCore::stepCabinetImpulse(int side, int direction) {
    const auto impulse = userCabinets.impulse(side);
    if (!impulse || impulse->path.empty()) return "No impulse file to step from";
    // Files that fail to load are passed over (and named), so one bad file never blocks the rest.
    std::string skipped;
    // The first file ahead that loads wins and the call returns an empty string. Each failure's
    // problem is joined with "; ". For example, two failures then a success leave "Skipped
    // <first>; <second>" as the side's message.
    for (const std::string& file : audioFilesAhead(impulse->path, direction)) {
        const std::string problem = userCabinets.loadFile(side, file);
        if (problem.empty()) {
            if (!skipped.empty()) userCabinets.setMessage(side, "Skipped " + skipped);
            return {};
        }
        skipped += (skipped.empty() ? "" : "; ") + problem;
    }
    // When no file ahead loads, the end-of-folder text becomes both the side's message and the
    // returned string.
    std::string end = direction > 0 ? "Last audio file of the folder" : "First audio file of the folder";
    if (!skipped.empty()) end += "; skipped " + skipped;
    userCabinets.setMessage(side, end);
    return end;
}

CabinetImpulseView PluginCore::cabinetImpulseView(int side) const {
    CabinetImpulseView view;
    view.message = userCabinets.message(side);
    const auto impulse = userCabinets.impulse(side);
    // Without an impulse, only the message is filled in.
    if (!impulse) return view;
    view.loaded = true;
    view.name = impulse->name;
    view.path = impulse->path;
    view.fileRate = impulse->fileRate;
    view.fileChannels = impulse->fileChannels;
    // Both durations divide by the file's rate. For example, 96000 file frames at 48000 give 2 s,
    // while the samples kept give keptSeconds.
    view.fileSeconds = static_cast<double>(impulse->fileFrames) / impulse->fileRate;
    view.keptSeconds = static_cast<double>(impulse->samples.size()) / impulse->fileRate;
    return view;
}

std::uint32_t PluginCore::cabinetImpulseGeneration() const { return userCabinets.generation(); }

bool PluginCore::handleMessage(CoreMessage& message) {
    auto* view = static_cast<ICustomView*>(message.inputData);
    switch (message.kind) {
        case messageAttachCustomView:
            for (int side = 0; side < 2; ++side) {
                // An attach claims a slot only when the view's name matches a panel name. The view
                // is then handed the matching access interface; unmatched attaches return false.
                if (view == nullptr || message.inputText != panelNames[side]) continue;
                cabinetPanels[static_cast<std::size_t>(side)] = view;
                view->deliverMessage(static_cast<ICabinetImpulseAccess*>(this));
                return true;
            }
            for (int side = 0; side < 2; ++side) {
                if (view == nullptr || message.inputText != capturePanelNames[side]) continue;
                capturePanels[static_cast<std::size_t>(side)] = view;
                view->deliverMessage(static_cast<ICaptureAccess*>(this));
                return true;
            }
            return false;
        case messageDetachCustomView:
            // Detach clears every slot that holds the view, in both arrays.
            for (ICustomView*& panel : cabinetPanels)
                if (panel == view) panel = nullptr;
            for (ICustomView*& panel : capturePanels)
                if (panel == view) panel = nullptr;
            return false;
        case messageEditorClosing:
            cabinetPanels = {};
            capturePanels = {};
            return false;
        case messageEditorTimerTick:
            for (ICustomView* panel : cabinetPanels)
                if (panel) panel->refreshView();
            for (ICustomView* panel : capturePanels)
                if (panel) panel->refreshView();
            // Retired capture players are freed on the editor's timer tick.
            captureSides.freeRetired();
            return false;
        default:
            return false;
    }
}
