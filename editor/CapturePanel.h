// One side's capture on the editor's "Captures" page.
#pragma once

#include "editor/FileSlotPanel.h"
#include "shell/CaptureAccess.h"

#include <string>

namespace VSTGUI {

/// The custom-view names of the two sides' panels.
inline constexpr const char* capturePanelNames[2] = {"CaptureL", "CaptureR"};

/// Created for the custom views "CaptureL" and "CaptureR": the file slot's buttons for capture files
/// ("Built-in" puts the side back on its built-in amplifier, the capture kept); the file's name (or that the built-in
/// amplifier plays) and the delay resampling adds, the model's architecture, rate, levelling and what its size control
/// does, the file's description (name, who modelled it, the gear, the tone type) and the message of the last failure.
/// The core hands it its ICaptureAccess when it is attached and refreshes it on the editor's timer. User-interface
/// thread.
class CapturePanel : public FileSlotPanel {
public:
    CapturePanel(const CRect& size, int side, IGUIPluginConnector* connector);

    /// ICustomView: shows the side's capture again when it changed.
    void refreshView() override;
    /// ICustomView: the core's ICaptureAccess (null detaches).
    void deliverMessage(void* message) override;

    const std::string& nameText() const { return name->getText(); }    ///< file name or built-in note
    const std::string& modelText() const { return model->getText(); }  ///< architecture, rate, size
    const std::string& aboutText() const { return about->getText(); }  ///< the file's description

    /// The model line for a capture: architecture, rate, levelling and what the size control does.
    static std::string modelLineFor(const CaptureView& view);
    /// The description line: name, who modelled it, the gear, the tone type (those the file has).
    static std::string aboutLineFor(const CaptureView& view);

protected:
    std::string loadFile(const std::string& path) override;
    std::string stepFile(int direction) override;
    std::string currentPath() const override;

private:
    void showView();

    ICaptureAccess* captures = nullptr;
    std::uint32_t shownGeneration = 0;
    bool shownOnce = false;
    bool shownPlaying = false;
    CTextLabel* name;
    CTextLabel* model;
    CTextLabel* about;
    /// The folder the last file dialog chose from (either side's), where the next one opens.
    static std::string lastFolder;
};

}  // namespace VSTGUI
