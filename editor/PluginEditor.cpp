/*
 * Hosts the editor controller in the host's X11 window as a VST3 plug view. The constructor takes
 * the opening size from "Scale GUI" and the content scale, and getSize keeps recomputing it until
 * attached opens the frame. attached then hooks an update handler to controller parameters (later
 * bindings through bindingCreated) and reconciles the window with the size the host made. Size
 * changes go out through requestWindowSize to IPlugFrame::resizeView and come back through onSize,
 * which stores the rectangle and resizes the frame. removed, or the destructor while still opened,
 * takes the handlers off their parameters before closing the frame.
 */
#include "editor/PluginEditor.h"

#include "editor/RunLoopAdapter.h"
#include "shell/PluginBase.h"
#include "vst3/GUIPluginConnector.h"

#include "sdk/KeyCodes.h"
#include "ui/platform/X11Frame.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <cmath>
#include <cstring>

namespace VSTGUI {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

/// UTF-16 text of the VST3 interfaces as UTF-8.
std::string utf8(const TChar* text) {
    std::string out;
    for (; text && *text; ++text) {
        uint32_t c = static_cast<char16_t>(*text);
        // A high surrogate (D800–DBFF) followed by a low one (DC00–DFFF) makes one code point, so
        // D83D DE00 gives 0x1F600. At the end of the text, text[1] is the terminator, which fails
        // the low test.
        if (c >= 0xd800 && c < 0xe000) {
            const uint32_t next = static_cast<char16_t>(text[1]);
            if (c < 0xdc00 && next >= 0xdc00 && next < 0xe000) {
                c = 0x10000 + ((c - 0xd800) << 10) + (next - 0xdc00);
                ++text;
            } else c = 0xfffd;  // an unpaired surrogate
        }
        // One to four bytes by range; for example, 0xE9 becomes C3 A9.
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) out += {static_cast<char>(0xc0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3f))};
        else if (c < 0x10000)
            out += {static_cast<char>(0xe0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3f)),
                    static_cast<char>(0x80 | (c & 0x3f))};
        else
            out += {static_cast<char>(0xf0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3f)),
                    static_cast<char>(0x80 | ((c >> 6) & 0x3f)), static_cast<char>(0x80 | (c & 0x3f))};
    }
    return out;
}

/// A key as the host passes it (VST3 key codes) as the toolkit's key; false for keys it has no use for.
bool toolkitKey(char16 key, int16 keyCode, int16 modifiers, VstKeyCode& code) {
    static const std::pair<int16, uint8_t> virtualKeys[] = {
        {KEY_BACK, VKEY_BACK},   {KEY_TAB, VKEY_TAB},     {KEY_RETURN, VKEY_RETURN}, {KEY_ESCAPE, VKEY_ESCAPE},
        {KEY_SPACE, VKEY_SPACE}, {KEY_END, VKEY_END},     {KEY_HOME, VKEY_HOME},     {KEY_LEFT, VKEY_LEFT},
        {KEY_UP, VKEY_UP},       {KEY_RIGHT, VKEY_RIGHT}, {KEY_DOWN, VKEY_DOWN},     {KEY_DELETE, VKEY_DELETE},
        {KEY_ENTER, VKEY_ENTER},
    };
    static const std::pair<int16, char> keypad[] = {{KEY_MULTIPLY, '*'}, {KEY_ADD, '+'},    {KEY_SUBTRACT, '-'},
                                                    {KEY_DECIMAL, '.'},  {KEY_DIVIDE, '/'}, {KEY_SEPARATOR, ','}};
    // Numpad digits and keypad operators become characters, and named keys become virtual keys
    // (KEY_NUMPAD7 gives '7'). Any other key falls back to the host's character, and a key with
    // none is refused.
    code = VstKeyCode();
    if (keyCode >= KEY_NUMPAD0 && keyCode <= KEY_NUMPAD9) code.character = '0' + (keyCode - KEY_NUMPAD0);
    for (const auto& [host, character] : keypad)
        if (keyCode == host) code.character = character;
    for (const auto& [host, toolkit] : virtualKeys)
        if (keyCode == host) code.virt = toolkit;
    if (code.virt == 0 && code.character == 0) {
        if (key == 0) return false;
        code.character = static_cast<char16_t>(key);
    }
    // Each host modifier bit maps to its own toolkit bit.
    if (modifiers & kShiftKey) code.modifier |= MODIFIER_SHIFT;
    if (modifiers & kAlternateKey) code.modifier |= MODIFIER_ALTERNATE;
    if (modifiers & kCommandKey) code.modifier |= MODIFIER_COMMAND;
    if (modifiers & kControlKey) code.modifier |= MODIFIER_CONTROL;
    return true;
}

}  // namespace

PluginEditor::PluginEditor(PluginBase* pluginCore, Shell::GUIPluginConnector* guiConnector,
                           Shell::PluginHostConnector* pluginHostConnector, EditController* editController,
                           const std::string& descriptionResourceName)
    : CPluginView(nullptr),
      PluginGUI(descriptionResourceName),
      core(pluginCore),
      editorConnector(guiConnector),
      hostConnector(pluginHostConnector),
      controller(editController) {
    // This reference is held until the destructor releases it.
    if (controller) controller->addRef();
    // Some hosts refuse to embed unless the XEmbed atoms already exist when they prepare the
    // window, before attached: make them now.
    xembedAtoms = X11::announceXEmbed();
    // Hosts size their window from getSize before attaching.
    rect = openingSize();
}

PluginEditor::~PluginEditor() {
    // When the view is destroyed while still attached, it does what removed does, taking handlers
    // off their parameters before the editor they feed closes.
    if (opened) {
        removeUpdateHandlers();
        close();
    }
    if (controller) controller->release();
}

tresult PLUGIN_API PluginEditor::isPlatformTypeSupported(FIDString type) {
    // Only X11 embed window ids are accepted, and a null type is refused too.
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kInvalidArgument;
}

tresult PLUGIN_API PluginEditor::queryInterface(const TUID iid, void** object) {
    // Content scale support is answered here, with the reference the caller must release; every
    // other interface goes to CPluginView.
    if (FUnknownPrivate::iidEqual(iid, IPlugViewContentScaleSupport::iid)) {
        addRef();
        *object = static_cast<IPlugViewContentScaleSupport*>(this);
        return kResultOk;
    }
    return CPluginView::queryInterface(iid, object);
}

ViewRect PluginEditor::openingSize() const {
    int32_t entry = 3;  // "Normal" without a controller that knows "Scale GUI"
    if (controller && controller->getParameterObject(scaleGuiTag))
        entry = static_cast<int32_t>(
            controller->normalizedParamToPlain(scaleGuiTag, controller->getParamNormalized(scaleGuiTag)));
    // The size is truncated to whole pixels in the ViewRect.
    const CPoint size = windowSizeFor(zoomOfEntry(entry), getWantedContentScale());
    return ViewRect(0, 0, static_cast<int32>(size.x), static_cast<int32>(size.y));
}

tresult PLUGIN_API PluginEditor::attached(void* parent, FIDString type) {
    if (isPlatformTypeSupported(type) != kResultTrue) return kInvalidArgument;
    // A second attached without removed is refused.
    if (opened) return kResultFalse;

    // The parameter copies are owned here and deleted after open, whether or not open succeeded.
    std::vector<PluginParameter*> copies;
    if (core) copies = core->copyParameters();
    // The toolkit runs its window events and timers on the host's run loop.
    SharedPointer<X11::IRunLoop> runLoop;
    Linux::IRunLoop* hostLoop = nullptr;
    // Without a plug frame or a host run loop, runLoop stays null. The reference that
    // queryInterface added is released once the adapter exists.
    if (plugFrame &&
        plugFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&hostLoop)) == kResultOk && hostLoop) {
        runLoop = VSTGUI::owned(new RunLoopAdapter(hostLoop));
        hostLoop->release();
    }
    // The host made its window from the size getSize answered last.
    const ViewRect hostWindow = rect;
    // When open fails, opened stays false, no handlers are hooked, and attached still answers
    // kResultOk.
    if (open("Editor", parent, core ? &copies : nullptr, PlatformType::kDefaultNative, editorConnector, runLoop)) {
        if (controller) {
            // Parameters whose info cannot be read are skipped; addUpdateHandler also skips ids
            // without an editor target or already hooked.
            for (int32 i = 0; i < controller->getParameterCount(); ++i) {
                ParameterInfo info{};
                if (controller->getParameterInfo(i, info) != kResultOk) continue;
                addUpdateHandler(info.id);
            }
        }
        opened = true;
        attachWindowFrame(this);
        CPluginView::attached(parent, type);
        const CPoint wanted = getWantedWindowSize();
        if (wanted.x != hostWindow.getWidth() || wanted.y != hostWindow.getHeight()) {
            // "Scale GUI" moved since the host sized its window: the host is asked for the new size.
            adoptWindowSize(hostWindow.getWidth(), hostWindow.getHeight());
        } else if (plugFrame) {
            // The host learns the size the editor opened at, as it would learn a new one.
            ViewRect size = rect;
            plugFrame->resizeView(this, &size);
        }
    }
    for (PluginParameter* copy : copies) delete copy;
    return kResultOk;
}

tresult PLUGIN_API PluginEditor::removed() {
    removeUpdateHandlers();
    close();
    opened = false;
    return CPluginView::removed();
}

void PluginEditor::bindingCreated(int32_t tag, ControlBinding&) {
    // Before attached, the loop there covers every binding; after it, each new binding hooks here.
    if (opened) addUpdateHandler(static_cast<ParamID>(tag));
}

void PluginEditor::addUpdateHandler(ParamID id) {
    // Keyed by id, so each parameter has at most one handler.
    if (controller == nullptr || updateHandlers.count(id) != 0) return;
    IParameterBinding* target = pluginValueTarget(static_cast<int32_t>(id));
    Parameter* parameter = controller->getParameterObject(id);
    if (target == nullptr || parameter == nullptr) return;
    // owned adopts the new handler's creation reference instead of adding one.
    Listening listening{parameter, Steinberg::owned(new Shell::VST3UpdateHandler(target, controller, id))};
    parameter->addDependent(listening.handler);
    updateHandlers.emplace(id, std::move(listening));
}

void PluginEditor::removeUpdateHandlers() {
    // Each handler is taken off its parameter before the map drops its references.
    for (auto& [id, listening] : updateHandlers) listening.parameter->removeDependent(listening.handler);
    updateHandlers.clear();
}

tresult PLUGIN_API PluginEditor::getSize(ViewRect* size) {
    if (size == nullptr) return kInvalidArgument;
    // Until attached there is no window: the answer follows "Scale GUI" as the host changes it.
    if (!opened) rect = openingSize();
    *size = rect;
    return kResultOk;
}

tresult PLUGIN_API PluginEditor::onSize(ViewRect* newSize) {
    if (newSize == nullptr) return kInvalidArgument;
    // Before attached, the stored rectangle only lasts until getSize replaces it with openingSize.
    rect = *newSize;
    if (opened) windowResized(rect.getWidth(), rect.getHeight());
    return kResultTrue;
}

tresult PLUGIN_API PluginEditor::setFrame(IPlugFrame* hostFrame) {
    plugFrame = hostFrame;
    return kResultOk;
}

tresult PLUGIN_API PluginEditor::checkSizeConstraint(ViewRect* proposed) {
    if (proposed) {
        // The proposed rectangle keeps its origin but takes the current width and height.
        proposed->right = proposed->left + rect.getWidth();
        proposed->bottom = proposed->top + rect.getHeight();
    }
    return kResultFalse;
}

tresult PLUGIN_API PluginEditor::onKeyDown(char16 key, int16 keyCode, int16 modifiers) {
    VstKeyCode code;
    // Refused when not opened, without a frame, or when toolkitKey declines. A frame answer of −1
    // means no view used the key.
    if (!opened || getFrame() == nullptr || !toolkitKey(key, keyCode, modifiers, code)) return kResultFalse;
    return getFrame()->onKeyDown(code) != -1 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API PluginEditor::onKeyUp(char16 key, int16 keyCode, int16 modifiers) {
    VstKeyCode code;
    if (!opened || getFrame() == nullptr || !toolkitKey(key, keyCode, modifiers, code)) return kResultFalse;
    return getFrame()->onKeyUp(code) != -1 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API PluginEditor::onFocus(TBool state) {
    // Only losing focus acts; gaining it does nothing but still answers kResultTrue.
    if (!state && getFrame()) getFrame()->onKeyboardFocusLost();
    return kResultTrue;
}

tresult PLUGIN_API PluginEditor::setContentScaleFactor(ScaleFactor factor) {
    // The negated range test also rejects NaN.
    if (!(factor >= 0.25f && factor <= 8.f)) return kInvalidArgument;
    setContentScale(static_cast<double>(factor));
    return kResultTrue;
}

bool PluginEditor::requestWindowSize(double, double, double right, double bottom) {
    // left and top are ignored, and fractions are truncated, so 1012.7 becomes 1012.
    ViewRect wanted(0, 0, static_cast<int32>(right), static_cast<int32>(bottom));
    if (plugFrame == nullptr) {
        // No host window to ask: the view is its own judge.
        onSize(&wanted);
        return true;
    }
    // Only kResultTrue counts as the host agreeing.
    return plugFrame->resizeView(this, &wanted) == kResultTrue;
}

bool PluginEditor::queryWindowSize(double& left, double& top, double& right, double& bottom) {
    left = 0.;
    top = 0.;
    right = rect.getWidth();
    bottom = rect.getHeight();
    return true;
}

std::string PluginEditor::valueText(int32_t tag) const {
    const auto id = static_cast<ParamID>(tag);
    Parameter* parameter = controller ? controller->getParameterObject(id) : nullptr;
    // Falls back to PluginGUI's text without a controller, for an unknown id, or when the
    // controller cannot make the string.
    if (parameter == nullptr) return PluginGUI::valueText(tag);
    String128 text{};
    if (controller->getParamStringByValue(id, controller->getParamNormalized(id), text) != kResultOk)
        return PluginGUI::valueText(tag);
    std::string shown = utf8(text);
    const std::string units = utf8(parameter->getInfo().units);
    // For example, "-6.0" with units "dB" shows "-6.0 dB"; empty units add nothing.
    if (!units.empty()) shown += " " + units;
    return shown;
}

}  // namespace VSTGUI
