// Fixtures for the editor tests: a plug-in object initialised as a host does, its editor view
// attached off-screen (or in a window), a plug frame that records resize requests, and lookups
// of the controls the editor built.
#pragma once

#include "editor/PluginEditor.h"
#include "host/HostObjects.h"
#include "parameters/AmpParameterTable.h"
#include "ui/RunLoop.h"
#include "vst3/VST3Plugin.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace EditorTest {

using namespace Steinberg;
using namespace Steinberg::Vst;
using Steinberg::Vst::Shell::VST3Plugin;
using namespace VSTGUI;

/// Control ids the tests use.
namespace id {
constexpr ParamID Volume = 0, Bass = 1, Treble = 2, Mids = 3, Gain = 4, SlopeShift = 6, Trim = 9, DirtyKnob = 19,
                  LS1GCondOFFON = 10, LS1GCTh = 11, LS1Push = 17, OutFLowShelfGaindB = 36, VIEW = 39, InputChannel = 8,
                  ToneGainL = 100, ToneL = 101, WritePreset = 131076, ScaleGUI = 131077;
}

/// Page indices of VIEW, the number of pages (the original twelve and the extensions') and the
/// normalised value of a page.
namespace page {
constexpr int MainL = 0, Stage1L = 2, OutFL = 8, Options = 10, About = 11, Cabinets = 12, GateTuner = 13, Captures = 14;
constexpr int count = listEntryCount(viewPageEntries);
constexpr double normalized(int index) { return index / static_cast<double>(count - 1); }
}  // namespace page

/// The host's side of a plug view: records every resizeView with what the view showed at that
/// moment, and answers it as told (by default with onSize at once, as most hosts do); offers a run
/// loop when one is given. Lives on the stack: reference counts are for form.
class RecordingPlugFrame : public IPlugFrame {
public:
    /// How the host answers a resizeView.
    enum class Answer { atOnce, later, refuse };
    /// One resizeView and what the view showed when it arrived.
    struct Request {
        ViewRect size;          ///< what the view asked for
        ViewRect sizeAnswered;  ///< getSize at that moment
        double frameWidth;      ///< the editor's frame width at that moment (-1 without a frame)
    };

    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override;
    tresult PLUGIN_API queryInterface(const TUID queried, void** object) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    /// A host that answers later: calls onSize with the last request not answered yet.
    void answerNow();

    Answer answer = Answer::atOnce;
    std::vector<ViewRect> requests;
    std::vector<Request> seen;
    Linux::IRunLoop* runLoop = nullptr;

private:
    IPlugView* waiting = nullptr;
    ViewRect waitingSize;
};

/// A VST3Plugin initialised with a host context and a component handler that records edits.
class PluginWithEditor {
public:
    PluginWithEditor();
    ~PluginWithEditor();
    PluginWithEditor(const PluginWithEditor&) = delete;
    PluginWithEditor& operator=(const PluginWithEditor&) = delete;

    /// Creates the "editor" view, gives it the plug frame and attaches it to `parent`
    /// (null: off-screen, the frame draws into images only).
    PluginEditor& open(void* parent = nullptr);
    /// Removes and releases the view.
    void close();
    PluginEditor& editor() const { return *view; }
    CFrame* frame() const { return view ? view->getFrame() : nullptr; }

    /// The host sets a parameter (automation, a preset, a project): setParamNormalized.
    void setFromHost(ParamID id, double normalized);
    /// The host shows a page.
    void showPage(int index) { setFromHost(id::VIEW, page::normalized(index)); }
    double controllerNormalized(ParamID id) const;
    /// The core parameter's plain value.
    double corePlain(ParamID id) const;

    /// The n-th control of type T with that tag in the frame (depth first), or null.
    template <typename T = CControl>
    T* find(int32_t tag, int n = 0) const {
        return dynamic_cast<T*>(findControl(tag, n, [](CControl* c) { return dynamic_cast<T*>(c) != nullptr; }));
    }
    CControl* findControl(int32_t tag, int n, const std::function<bool(CControl*)>& accept) const;
    /// A view's centre in window pixels at the current zoom and content scale.
    CPoint windowCentreOf(const CView* view) const;

    VST3Plugin* plugin;
    cobalt::host::HostApplication* context;
    cobalt::host::ComponentHandler* handler;
    RecordingPlugFrame plugFrame;
    /// Every performEdit the host received, in order.
    std::vector<std::pair<ParamID, ParamValue>> edits;

private:
    PluginEditor* view = nullptr;
};

/// Pointer input in window pixels, as the platform delivers it.
void press(CFrame* frame, CPoint where, int32_t buttons = kLButton);
void drag(CFrame* frame, CPoint where, int32_t buttons = kLButton);
void release(CFrame* frame, CPoint where, int32_t buttons = kLButton);
/// Clicks a text edit, types `text` and presses Return.
void typeInto(CFrame* frame, CPoint where, const std::string& text);

/// A folder of its own with a stand-in "zenity" first on PATH: it answers with the full path of
/// `chosenFile` inside that folder (nothing when empty) and exits with `status`. Removed, with
/// PATH restored, when the object goes.
class FakeZenity {
public:
    FakeZenity(const std::string& chosenFile, int status);
    ~FakeZenity();
    FakeZenity(const FakeZenity&) = delete;
    FakeZenity& operator=(const FakeZenity&) = delete;
    /// The folder, for files the test writes.
    const std::string& folder() const { return directory; }
    /// The arguments zenity was called with, one per line.
    std::string arguments() const;

private:
    std::string directory;
    std::string oldPath;
};

/// A run loop the test turns by hand, the toolkit's current one while the object lives: the editor's
/// timers and a file dialog's answer run only when it turns.
class TurnedRunLoop {
public:
    TurnedRunLoop();
    ~TurnedRunLoop();
    TurnedRunLoop(const TurnedRunLoop&) = delete;
    TurnedRunLoop& operator=(const TurnedRunLoop&) = delete;
    /// Fires every registered timer once.
    void turn();
    /// Turns every 10 ms until `done` holds or `seconds` pass; whether it holds.
    bool turnUntil(const std::function<bool()>& done, double seconds = 20.0);

private:
    class Loop;
    SharedPointer<Loop> loop;
};

/// Success when `r` is (left, top, right, bottom), else a failure that shows it.
::testing::AssertionResult isRect(const ViewRect& r, int32 left, int32 top, int32 right, int32 bottom);

/// A whole file, or empty text when it cannot be read.
std::string readFile(const std::string& path);

}  // namespace EditorTest
