/*
 * Builds the harness the editor tests drive. PluginWithEditor initialises a VST3Plugin with a host
 * context and an edit-recording handler, then opens its editor view against a RecordingPlugFrame
 * that logs and answers every resize request, and finds controls by tag in the editor's frame. The
 * press, drag, release and typeInto helpers feed mouse and key events straight into a CFrame.
 * FakeZenity puts a scripted executable first on PATH for the object's lifetime. TurnedRunLoop
 * installs a run loop whose timers fire only when the test turns it.
 */
#include "tests/editor/EditorTestSupport.h"

#include "shell/PluginBase.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace EditorTest {

tresult PLUGIN_API RecordingPlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    if (view == nullptr || newSize == nullptr) return kInvalidArgument;
    // requests keeps the bare sizes, while seen adds the view's own getSize and frame width at
    // that moment, so a test can tell whether the view had already changed before the host
    // answered.
    requests.push_back(*newSize);
    // frameWidth stays -1 when the view is not a PluginEditor or has no frame yet.
    Request request{*newSize, {}, -1.};
    view->getSize(&request.sizeAnswered);
    if (auto* editor = dynamic_cast<PluginEditor*>(view); editor && editor->getFrame())
        request.frameWidth = editor->getFrame()->getWidth();
    seen.push_back(request);
    switch (answer) {
        case Answer::atOnce:
            // The host answers inside resizeView, so onSize runs re-entrantly before the view's
            // own resize call returns.
            view->onSize(newSize);
            return kResultTrue;
        case Answer::later:
            // Only one pending answer is kept: a second request before answerNow overwrites the
            // first, so only the newest size is applied.
            waiting = view;
            waitingSize = *newSize;
            return kResultTrue;
        case Answer::refuse:
            // No onSize follows, so the view must keep its old size.
            return kResultFalse;
    }
    // Reached only if answer holds a value outside the three enumerators.
    return kResultFalse;
}

void RecordingPlugFrame::answerNow() {
    if (waiting == nullptr) return;
    IPlugView* view = waiting;
    // Cleared before onSize, so a resizeView issued from inside onSize can leave a new pending
    // request that is not wiped afterwards.
    waiting = nullptr;
    view->onSize(&waitingSize);
}

tresult PLUGIN_API RecordingPlugFrame::queryInterface(const TUID queried, void** object) {
    // Both interfaces return the same pointer without a reference bump, since addRef and release
    // here are no-ops.
    if (FUnknownPrivate::iidEqual(queried, IPlugFrame::iid) || FUnknownPrivate::iidEqual(queried, FUnknown::iid)) {
        *object = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    if (runLoop && FUnknownPrivate::iidEqual(queried, Linux::IRunLoop::iid)) {
        // The caller of queryInterface owns the returned reference and releases it, so one is
        // added here.
        runLoop->addRef();
        *object = runLoop;
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

PluginWithEditor::PluginWithEditor()
    : plugin(new VST3Plugin()),
      context(new cobalt::host::HostApplication()),
      handler(new cobalt::host::ComponentHandler()) {
    // The edit callback below captures this, so the object must stay in place, which the deleted
    // copy operations ensure.
    plugin->initialize(context);
    plugin->setComponentHandler(handler);
    handler->setEditCallback([this](ParamID editedID, ParamValue value) { edits.emplace_back(editedID, value); });
}

PluginWithEditor::~PluginWithEditor() {
    // Teardown reverses setup: the view goes first while the plugin still lives, the handler is
    // detached before terminate, then all three objects are released.
    close();
    plugin->setComponentHandler(nullptr);
    plugin->terminate();
    plugin->release();
    handler->release();
    context->release();
}

PluginEditor& PluginWithEditor::open(void* parent) {
    // Closing first makes a second open release the previous view instead of keeping two.
    close();
    IPlugView* created = plugin->createView(ViewType::kEditor);
    view = dynamic_cast<PluginEditor*>(created);
    EXPECT_NE(view, nullptr);
    // The frame is set before attaching, so the resize request the editor makes while attaching
    // already reaches plugFrame.
    view->setFrame(&plugFrame);
    EXPECT_EQ(view->attached(parent, kPlatformTypeX11EmbedWindowID), kResultOk);
    return *view;
}

void PluginWithEditor::close() {
    if (view == nullptr) return;
    // removed, then frame cleared, then release: the reverse of open.
    view->removed();
    view->setFrame(nullptr);
    view->release();
    view = nullptr;
}

void PluginWithEditor::setFromHost(ParamID parameter, double normalized) {
    plugin->setParamNormalized(parameter, normalized);
}

double PluginWithEditor::controllerNormalized(ParamID parameter) const { return plugin->getParamNormalized(parameter); }

double PluginWithEditor::corePlain(ParamID parameter) const {
    const PluginParameter* found = plugin->getCore()->findParameter(parameter);
    // -1.0 marks an id the core does not know.
    return found ? found->getPlainValue() : -1.0;
}

namespace {

// Depth-first search. skip is shared by reference across the recursion, so it counts accepted
// matches over the whole tree. Example: with match A at the top level and match B nested later,
// skip 1 is decremented to 0 by A, and B is returned.
CControl* search(const CViewContainer& container, int32_t tag, int& skip,
                 const std::function<bool(CControl*)>& accept) {
    for (uint32_t i = 0; i < container.getNbViews(); ++i) {
        CView* view = container.getView(i);
        if (auto* control = dynamic_cast<CControl*>(view); control && control->getTag() == tag && accept(control)) {
            // Post-decrement compares first, so skip 0 returns the first accepted match.
            if (skip-- == 0) return control;
        }
        // A container that is also a matching control is counted before its children are searched.
        if (auto* inner = dynamic_cast<CViewContainer*>(view))
            if (CControl* found = search(*inner, tag, skip, accept)) return found;
    }
    return nullptr;
}

}  // namespace

CControl* PluginWithEditor::findControl(int32_t tag, int n, const std::function<bool(CControl*)>& accept) const {
    if (frame() == nullptr) return nullptr;
    // n is a copy here, so the caller's value is not changed by the countdown.
    return search(*frame(), tag, n, accept);
}

CPoint PluginWithEditor::windowCentreOf(const CView* control) const {
    CPoint centre = control->getViewSize().getCenter();
    control->localToFrame(centre);
    // Frame coordinates are unzoomed, so they are multiplied by zoom and content scale. Example: a
    // centre of (100, 50) at zoom 1.5 and scale 2 gives window pixels (300, 150).
    const double scale = view->getZoom() * view->getContentScale();
    return CPoint(centre.x * scale, centre.y * scale);
}

void press(CFrame* frame, CPoint where, int32_t buttons) { frame->onMouseDown(where, CButtonState(buttons)); }
void drag(CFrame* frame, CPoint where, int32_t buttons) { frame->onMouseMoved(where, CButtonState(buttons)); }
void release(CFrame* frame, CPoint where, int32_t buttons) { frame->onMouseUp(where, CButtonState(buttons)); }

void typeInto(CFrame* frame, CPoint where, const std::string& text) {
    // A click first, so the text edit starts typing before any key arrives.
    press(frame, where);
    release(frame, where);
    for (const char c : text) {
        VstKeyCode key;
        // Cast through unsigned char so bytes above 127 do not turn into negative characters.
        key.character = static_cast<unsigned char>(c);
        frame->onKeyDown(key);
    }
    VstKeyCode enter;
    // Return ends typing and enters the value.
    enter.virt = VKEY_RETURN;
    frame->onKeyDown(enter);
}

FakeZenity::FakeZenity(const std::string& chosenFile, int status) {
    // One folder per test and process: ctest runs tests in parallel.
    directory = ::testing::TempDir() + "cobalt-editor-zenity-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + std::to_string(getpid());
    mkdir(directory.c_str(), 0755);
    // The previous PATH, or empty text when unset, is kept for the destructor.
    oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Prepended, so this folder's script is found before any other of that name.
    setenv("PATH", (directory + ":" + oldPath).c_str(), 1);
    const std::string script = directory + "/zenity";
    std::ofstream file(script);
    // Each run writes its arguments one per line and truncates the file, so arguments() shows only
    // the latest call.
    file << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << directory << "/arguments'\n";
    if (!chosenFile.empty()) file << "printf '%s\\n' '" << directory << "/" << chosenFile << "'\n";
    file << "exit " << status << "\n";
    file.close();
    // Without the executable bit, a PATH lookup would skip the script.
    chmod(script.c_str(), 0755);
}

FakeZenity::~FakeZenity() {
    setenv("PATH", oldPath.c_str(), 1);
    // The folder may hold files the test wrote.
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(directory, ignored);
}

std::string FakeZenity::arguments() const { return readFile(directory + "/arguments"); }

::testing::AssertionResult isRect(const ViewRect& r, int32 left, int32 top, int32 right, int32 bottom) {
    if (r.left == left && r.top == top && r.right == right && r.bottom == bottom) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
                                         << ") instead of (" << left << ", " << top << ", " << right << ", " << bottom
                                         << ")";
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened has no buffer contents, giving empty text.
    text << file.rdbuf();
    return text.str();
}

}  // namespace EditorTest

namespace EditorTest {

// Registers no file descriptors and keeps only timer handlers. Intervals are ignored, so every
// turn fires each timer once whatever its period.
class TurnedRunLoop::Loop : public ReferenceCounted<X11::IRunLoop> {
public:
    bool registerEventHandler(int, X11::IEventHandler*) override { return true; }
    bool unregisterEventHandler(X11::IEventHandler*) override { return true; }
    bool registerTimer(uint64_t, X11::ITimerHandler* handler) override {
        timers.push_back(handler);
        return true;
    }
    bool unregisterTimer(X11::ITimerHandler* handler) override {
        timers.erase(std::remove(timers.begin(), timers.end(), handler), timers.end());
        return true;
    }
    std::vector<X11::ITimerHandler*> timers;
};

// Becomes the toolkit's run loop until the destructor calls exit.
TurnedRunLoop::TurnedRunLoop() : loop(VSTGUI::owned(new Loop)) { X11::RunLoop::init(loop); }

TurnedRunLoop::~TurnedRunLoop() { X11::RunLoop::exit(); }

void TurnedRunLoop::turn() {
    // A timer's callback may stop others: fire only those still registered.
    const std::vector<X11::ITimerHandler*> due = loop->timers;
    for (X11::ITimerHandler* handler : due)
        if (std::find(loop->timers.begin(), loop->timers.end(), handler) != loop->timers.end()) handler->onTimer();
}

// done is checked before any turn, so a condition already true returns at once. The deadline is
// checked before each turn, and false means it passed.
bool TurnedRunLoop::turnUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        turn();
        // The pause gives work outside the loop, such as a child process, time to progress between
        // turns.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace EditorTest
