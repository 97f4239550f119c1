// The editor controller: loads the description, builds the views in a frame, binds every
// control to its parameter, zooms and drives the periodic refresh (user-interface thread).
#pragma once

#include "editor/ControlBinding.h"
#include "editor/GUIInterfaces.h"
#include "editor/PresetBarHost.h"
#include "editor/ValueReadouts.h"
#include "parameters/ControlIds.h"
#include "parameters/PluginParameter.h"
#include "shell/Connectors.h"
#include "ui/VSTGUI.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VSTGUI {

class PluginGUI : public IController,
                  public IViewAddedRemovedObserver,
                  public IMouseObserver,
                  public IKeyboardHook,
                  public VSTGUIEditorInterface,
                  public CBaseObject,
                  public IGUIView,
                  public BindingLookup {
public:
    static constexpr int32_t xyPadTag = controlID::XY_TRACKPAD;              ///< two-tag XY pads
    static constexpr int32_t writePresetTag = controlID::WRITE_PRESET_FILE;  ///< the "Write Preset" button
    static constexpr int32_t scaleGuiTag = controlID::SCALE_GUI_SIZE;        ///< "Scale GUI", the zoom
    /// Zoom of each "Scale GUI" entry, in percent.
    static constexpr float zoomPercent[] = {65.f, 75.f, 85.f, 100.f, 125.f, 150.f};

    /// Reads and parses the description registered (or stored) under `descriptionName`; without
    /// a usable one the editor has no description and every open fails.
    explicit PluginGUI(const std::string& descriptionName);
    ~PluginGUI() override;
    PluginGUI(const PluginGUI&) = delete;
    PluginGUI& operator=(const PluginGUI&) = delete;

    // ---- life cycle --------------------------------------------------------------------------
    /// Copies the parameters (plus the "Preset" entry of the "Write Preset" button), creates a
    /// frame, opens it in the X11 window `parent` with `runLoop` (a null parent keeps it off-screen)
    /// and builds `templateName`. False without a parameter list, when the frame cannot open or
    /// when the template cannot be built; nothing stays open then.
    bool open(const std::string& templateName, void* parent, const std::vector<PluginParameter*>* parameters,
              PlatformType platformType, IGUIPluginConnector* editorConnector, X11::IRunLoop* runLoop = nullptr);
    /// Unbinds every control, forgets the copies, stops the timer and closes the frame.
    void close();
    /// IGUIView: the window frame to ask for size changes.
    void attachWindowFrame(IGUIWindowFrame* newWindowFrame) override { windowFrame = newWindowFrame; }
    /// One tick of the refresh timer: the connector's tick, meters, the frame's idle redraw.
    virtual void refreshFromTimer();
    /// Creates the template's views in the frame at the current zoom; false when there are none.
    bool buildView();
    /// Zooms to the "Scale GUI" entry `index` (1.0 for an unknown index): asks the window frame for
    /// the new size and changes the frame when the host answers (windowResized); without a window
    /// frame, or before the frame exists, at once.
    void scaleView(int32_t index);
    /// The host's content scale factor (HiDPI): the window is that much larger and the frame draws
    /// that much finer, on top of the zoom; resized like scaleView.
    void setContentScale(double factor);
    /// The host gave the window this size (whole pixels): the frame takes it, and the zoom and content
    /// scale that were asked for (if any) apply now.
    void windowResized(int32_t width, int32_t height);
    /// The host's window already has this size (made before the frame opened): the frame takes it
    /// and, when the zoom and content scale need another size, asks the window frame for that one.
    void adoptWindowSize(int32_t width, int32_t height);
    /// The window's size, in whole pixels, for a zoom and a content scale: the template's size times
    /// both, truncated. The one rounding rule of the editor's size.
    CPoint windowSizeFor(double zoomFactor, double scaleFactor) const;
    /// The zoom of a "Scale GUI" entry (1.0 for an unknown index).
    static double zoomOfEntry(int32_t index);
    /// Reads the controller's current value of `tag` into its binding and controls.
    void syncFromController(int32_t tag);
    /// "Write Preset": asks for a file (the dialog answers through the run loop; nothing new while one
    /// is open) and writes the current settings into it as preset source text. Without a dialog
    /// program a note beside `button` (when given) says so.
    void writePresetFile(const CControl* button = nullptr);
    /// Writes the current settings into `path` as preset source text.
    void writePresetFileTo(const std::string& path);

    // ---- state, for the view and for tests -------------------------------------------------------
    bool hasDescription() const { return description != nullptr; }
    /// The zoom the frame shows ("Scale GUI").
    double getZoom() const { return zoom; }
    /// The host's content scale factor the frame shows.
    double getContentScale() const { return contentScale; }
    /// The zoom and content scale that will apply (those shown, or those asked of the host).
    double getWantedZoom() const { return pendingScaling ? pendingScaling->zoom : zoom; }
    double getWantedContentScale() const { return pendingScaling ? pendingScaling->contentScale : contentScale; }
    /// The window size that will apply: that of the wanted zoom and content scale.
    CPoint getWantedWindowSize() const { return windowSizeFor(getWantedZoom(), getWantedContentScale()); }
    /// The value bubble beside knobs (null while closed).
    const CValueReadout* getValueReadout() const { return readouts.bubble(); }
    /// The template's size at zoom 1 (400 x 200 until a template says otherwise).
    const CPoint& getTemplateSize() const { return templateSize; }
    /// The binding of a tag, or null.
    ControlBinding* findBinding(int32_t tag) const override;
    /// Where the controller's changes of a tag go: its binding, or for "Scale GUI" a record that
    /// also resizes the editor. Null for a tag without a binding.
    IParameterBinding* pluginValueTarget(int32_t tag);
    const std::map<int32_t, std::unique_ptr<ControlBinding>>& getBindings() const { return bindings; }
    /// The parameter copies taken by open, the "Preset" entry last.
    const std::vector<std::unique_ptr<PluginParameter>>& getParameterCopies() const { return parameterCopies; }
    bool isTimerRunning() const { return refreshTimer && refreshTimer->isRunning(); }
    /// Number of live editor controllers in the process.
    static int32_t liveCount();

    // ---- IControlListener and IController ------------------------------------------------------
    void valueChanged(CControl* control) override;
    int32_t controlModifierClicked(CControl*, CButtonState) override { return 0; }
    /// A user gesture starts: the host hears beginEdit for the control's parameters (both of an
    /// XY pad), and a knob shows its value while it is turned.
    void controlBeginEdit(CControl* control) override;
    /// The gesture ends: the host hears endEdit after the gesture's last edit; then the controls of
    /// a binding whose host changes arrived while the user held one of them show the controller's
    /// value.
    void controlEndEdit(CControl* control) override;
    void controlTagWillChange(CControl* control) override;
    void controlTagDidChange(CControl* control) override;
    int32_t getTagForName(UTF8StringPtr, int32_t registeredTag) const override { return registeredTag; }
    IControlListener* getControlListener(UTF8StringPtr) override { return this; }
    CView* createView(const UIAttributes& attributes, const IUIDescription* uiDescription) override;
    CView* verifyView(CView* view, const UIAttributes&, const IUIDescription*) override { return view; }
    IController* createSubController(UTF8StringPtr name, const IUIDescription* uiDescription) override;

    // ---- frame callbacks ---------------------------------------------------------------------------
    /// 0 circular, 1 relative circular, 2 linear for every other "KnobAction".
    int32_t getKnobMode() const override;
    void onViewAdded(CFrame*, CView*) override {}
    void onViewRemoved(CFrame* frame, CView* view) override;
    void onMouseEntered(CView* view, CFrame*) override;
    void onMouseExited(CView* view, CFrame*) override;
    int32_t onKeyDown(const VstKeyCode&, CFrame*) override { return -1; }
    int32_t onKeyUp(const VstKeyCode&, CFrame*) override { return -1; }
    /// The refresh timer's "timer fired".
    CMessageResult notify(CBaseObject* sender, IdStringPtr message) override;

    /// The preset bar of the header (null while closed or when the plug-in offers none).
    class CPresetBar* getPresetBar() const {
        return presetBar.get();
    }

protected:
    /// What the preset bar asks of the plug-in; none here (the bar is then left out).
    virtual IPresetBarHost* presetBarHost() { return nullptr; }
    /// Told when the first control of a tag created its binding (the view adds an update handler).
    virtual void bindingCreated(int32_t, ControlBinding&) {}
    /// The text of a control's value bubble: its binding's display text, unless overridden.
    virtual std::string valueText(int32_t tag) const;

private:
    /// The parameter copy of a control id, or null.
    const PluginParameter* findCopy(int32_t tag) const;
    void bindControl(CControl* control, int32_t tag);
    void unbindControl(CControl* control);
    /// The parameters whose host gesture a control's gesture makes: its tag, or the two tags of an XY
    /// pad; none for a tag that is not forwarded ("Write Preset", read-only outputs, no binding).
    std::vector<int32_t> gestureTags(CControl& control) const;
    /// Tells the host of the control's gesture (once per gesture; per tag, once for overlapping ones).
    void startGesture(CControl& control);
    /// Tells the host the end of the control's gesture, if it was told of its start.
    void finishGesture(const CControl* control);
    /// Whether the control's gesture holds `tag` open with the host: only then are its edits sent.
    bool gestureHolds(const CControl* control, int32_t tag) const;
    /// A typed value edit; false when the text is rejected (then it shows the binding's text again).
    bool readTextEntry(CTextLabel& entry, ControlBinding& binding, double& plain, double& normalized);
    /// A zoom and a content scale together.
    struct Scaling {
        double zoom;
        double contentScale;
        bool operator==(const Scaling& other) const { return zoom == other.zoom && contentScale == other.contentScale; }
    };
    /// Asks for a zoom and content scale (see scaleView).
    void requestScaling(const Scaling& wanted);
    /// Shows the frame at a scaling in a window of `size` pixels.
    void applyScaling(const Scaling& scaling, const CPoint& size);
    /// "Scale GUI" changed on the controller (host, preset, state).
    void followScaleGui(double plainIndex);
    /// The update handler's record for "Scale GUI": the value reaches the binding (and the menu,
    /// when the options page shows) and resizes the editor, whatever page shows.
    class ScaleGuiFollower final : public IParameterBinding {
    public:
        explicit ScaleGuiFollower(PluginGUI& owner) : gui(owner) {}
        double plainFromNormalized(float normalizedValue) const override;
        void applyPlainFromPlugin(double plainValue) override;

    private:
        PluginGUI& gui;
    };

    IGUIPluginConnector* connector = nullptr;
    SharedPointer<UIDescription> description;
    std::string templateName;
    std::string descriptionName;
    double zoom = 1.0;
    double contentScale = 1.0;
    /// Asked of the window frame and not yet answered with windowResized.
    std::optional<Scaling> pendingScaling;
    std::unique_ptr<ScaleGuiFollower> scaleGuiFollower;
    ValueReadouts readouts;
    SharedPointer<class CPresetBar> presetBar;
    SharedPointer<CVSTGUITimer> refreshTimer;
    SharedPointer<CNewFileSelector> presetDialog;
    CPoint templateSize{400., 200.};
    IGUIWindowFrame* windowFrame = nullptr;
    int32_t knobMode = kLinearMode;
    std::map<int32_t, std::unique_ptr<ControlBinding>> bindings;
    std::vector<SharedPointer<CControl>> timerRefreshedControls;
    std::vector<std::unique_ptr<PluginParameter>> parameterCopies;
    /// Controls in a gesture the host was told of, with the tags it was told (identity only: a
    /// control leaving the frame or its bindings finishes its gesture first).
    std::vector<std::pair<const CControl*, std::vector<int32_t>>> openGestures;
    /// How many open gestures hold each tag: beginEdit goes out with the first, endEdit after the last.
    std::map<int32_t, int> gesturesPerTag;
};

}  // namespace VSTGUI
