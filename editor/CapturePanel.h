// One side's capture on the editor's "Captures" page.
#pragma once

#include "shell/CaptureAccess.h"
#include "shell/Connectors.h"
#include "ui/FileSelector.h"
#include "ui/ParamDisplay.h"
#include "ui/TextButton.h"
#include "ui/ViewContainer.h"

#include <string>

namespace VSTGUI {

/// The custom-view names of the two sides' panels.
inline constexpr const char* capturePanelNames[2] = {"CaptureL", "CaptureR"};

/// Created for the custom views "CaptureL" and "CaptureR": "Load..." (the toolkit's file selector,
/// answering through the run loop), "<" and ">" (the previous and next capture file of the folder, by
/// name, passing over files that fail), "Built-in" (the side back to its built-in amplifier, the
/// capture kept); the file's name (or that the built-in amplifier plays) and the delay resampling
/// adds, the model's architecture, rate, levelling and what its size control does, the file's description (name, who
/// modelled it, the gear, the tone type) and the message of the last failure. The core hands it its ICaptureAccess when
/// it is attached and refreshes it on the editor's timer. User-interface thread.
class CapturePanel : public CViewContainer, public IControlListener, public ICustomView {
public:
    CapturePanel(const CRect& size, int side, IGUIPluginConnector* connector);
    /// Closes a file dialog still open.
    ~CapturePanel() override;

    /// ICustomView: shows the side's capture again when it changed.
    void refreshView() override;
    /// ICustomView: the core's ICaptureAccess (null detaches).
    void deliverMessage(void* message) override;
    /// A button was released.
    void valueChanged(CControl* control) override;

    /// Loads `path` into the side and, when that works, sets the side to "Capture"; else shows why.
    void load(const std::string& path);
    /// Loads the next (or previous) capture file of the current one's folder that loads.
    void step(int direction);
    /// "Load...": opens the file dialog in the folder of the side's capture, else the last one used.
    void openFileDialog();

    const std::string& nameText() const { return name->getText(); }        ///< file name or built-in note
    const std::string& modelText() const { return model->getText(); }      ///< architecture, rate, size
    const std::string& aboutText() const { return about->getText(); }      ///< the file's description
    const std::string& messageText() const { return message->getText(); }  ///< the last failure

    /// The model line for a capture: architecture, rate, levelling and what the size control does.
    static std::string modelLineFor(const CaptureView& view);
    /// The description line: name, who modelled it, the gear, the tone type (those the file has).
    static std::string aboutLineFor(const CaptureView& view);

private:
    enum Button { loadButton, previousButton, nextButton, builtInButton };
    void showView();
    void setSideChoice(double plain);
    bool playsCapture() const;

    int side;
    IGUIPluginConnector* connector;
    ICaptureAccess* captures = nullptr;
    std::uint32_t shownGeneration = 0;
    bool shownOnce = false;
    bool shownPlaying = false;
    CTextLabel* name;
    CTextLabel* model;
    CTextLabel* about;
    CTextLabel* message;
    SharedPointer<CNewFileSelector> dialog;
    /// The folder the last file dialog chose from (either side's), where the next one opens.
    static std::string lastFolder;
};

}  // namespace VSTGUI
