// The editor controller's life cycle: description, frame, views, zoom and refresh timer.
#include "editor/PluginGUI.h"

#include "editor/XYPad.h"
#include "resources/PluginGuiDescription.h"

#include <iterator>

namespace VSTGUI {
namespace {

int32_t liveEditors = 0;

/// The first live editor makes the embedded description readable; the last one withdraws it,
/// so nothing points into the module's data once no editor exists.
void countEditorIn() {
    if (liveEditors++ == 0) {
        const std::string_view bytes = pluginGuiDescription();
        registerEmbeddedResource(pluginGuiDescriptionName, bytes.data(), bytes.size());
    }
}

void countEditorOut() {
    if (--liveEditors == 0) unregisterEmbeddedResource(pluginGuiDescriptionName);
}

}  // namespace

int32_t PluginGUI::liveCount() { return liveEditors; }

PluginGUI::PluginGUI(const std::string& name) : descriptionName(name) {
    countEditorIn();
    description = owned(new UIDescription(CResourceDescription(descriptionName)));
    if (!description->parse()) description = nullptr;
    // The template's size is known before any window exists, so a host can size its window
    // from getSize before it attaches the view.
    if (description) {
        if (const UIAttributes* attributes = description->getTemplateAttributes("Editor"))
            attributes->getPointAttribute("size", templateSize);
    }
    refreshTimer = owned(new CVSTGUITimer(this, 100, false));
}

PluginGUI::~PluginGUI() {
    if (frame) close();
    refreshTimer = nullptr;
    description = nullptr;
    countEditorOut();
}

bool PluginGUI::open(const std::string& name, void* parent, const std::vector<PluginParameter*>* parameters,
                     PlatformType platformType, IGUIPluginConnector* editorConnector, X11::IRunLoop* runLoop) {
    connector = editorConnector;
    templateName = name;
    if (parameters == nullptr || frame != nullptr) return false;

    parameterCopies.clear();
    for (const PluginParameter* parameter : *parameters)
        if (parameter) parameterCopies.push_back(std::make_unique<PluginParameter>(*parameter));
    parameterCopies.push_back(std::make_unique<PluginParameter>(static_cast<uint32_t>(writePresetTag), "Preset",
                                                                "SWITCH_OFF,SWITCH_ON", "SWITCH_OFF"));

    if (description) {
        if (const UIAttributes* settings = description->getCustomAttributes("Settings")) {
            int32_t knobAction = 0;
            if (settings->getIntegerAttribute("KnobAction", knobAction)) knobMode = knobAction;
        }
        if (const UIAttributes* attributes = description->getTemplateAttributes(templateName.c_str()))
            attributes->getPointAttribute("size", templateSize);
    }

    frame = new CFrame(CRect(0., 0., 0., 0.), this);
    if (parent != nullptr) {
        X11::FrameConfig config;
        config.runLoop = runLoop;
        if (!frame->open(parent, platformType, &config)) {
            frame->close();
            frame = nullptr;
            parameterCopies.clear();
            return false;
        }
    }
    frame->registerMouseObserver(this);
    frame->registerViewAddedRemovedObserver(this);
    frame->enableTooltips(true, 1000);

    if (!buildView()) {
        frame->unregisterMouseObserver(this);
        frame->unregisterViewAddedRemovedObserver(this);
        // Views of a partly built template may have bound themselves.
        for (auto& entry : bindings) entry.second->releaseControls();
        bindings.clear();
        timerRefreshedControls.clear();
        parameterCopies.clear();
        frame->close();
        frame = nullptr;
        return false;
    }
    refreshTimer->setFireTime(50);
    refreshTimer->start();
    if (connector) connector->editorOpened();
    return true;
}

void PluginGUI::close() {
    if (connector) connector->editorClosing();
    if (frame == nullptr) return;
    frame->unregisterMouseObserver(this);
    frame->unregisterViewAddedRemovedObserver(this);
    for (auto& entry : bindings) entry.second->releaseControls();
    bindings.clear();
    timerRefreshedControls.clear();
    parameterCopies.clear();
    refreshTimer->stop();
    CFrame* closing = frame;
    frame = nullptr;
    closing->close();
}

bool PluginGUI::buildView() {
    if (!description || frame == nullptr) return false;
    CView* view = description->createView(templateName.c_str(), this);
    if (view == nullptr) return false;
    const CPoint viewSize(view->getWidth(), view->getHeight());
    // Adding the view builds the page shown, and binding "Scale GUI" there may change the zoom:
    // the frame takes its size from the zoom once the page is in place.
    frame->addView(view);
    applyZoomToFrame(viewSize);
    if (windowFrame) {
        windowFrame->requestWindowSize(0., 0., viewSize.x * zoom, viewSize.y * zoom);
        windowFrame->setDesignerMode(false);
    }
    return true;
}

void PluginGUI::applyZoomToFrame(const CPoint& contentSize) {
    frame->setTransform(CGraphicsTransform().scale(zoom, zoom));
    frame->setSize(contentSize.x * zoom, contentSize.y * zoom);
    frame->invalid();
}

void PluginGUI::scaleView(int32_t index) {
    const bool known = index >= 0 && static_cast<size_t>(index) < std::size(zoomPercent);
    const float percent = known ? zoomPercent[index] : 100.f;
    zoom = static_cast<double>(percent * 0.01f);
    if (frame == nullptr) return;
    applyZoomToFrame(templateSize);
    if (windowFrame) windowFrame->requestWindowSize(0., 0., templateSize.x * zoom, templateSize.y * zoom);
}

int32_t PluginGUI::getKnobMode() const {
    if (knobMode == kCircularMode || knobMode == kRelativCircularMode) return knobMode;
    return kLinearMode;
}

CMessageResult PluginGUI::notify(CBaseObject* sender, IdStringPtr message) {
    if (sender == refreshTimer.get() && message == CVSTGUITimer::kMsgTimer) {
        if (frame) refreshFromTimer();
        return kMessageNotified;
    }
    return CBaseObject::notify(sender, message);
}

void PluginGUI::refreshFromTimer() {
    if (connector) {
        connector->editorTimerTick();
        for (const SharedPointer<CControl>& control : timerRefreshedControls) {
            control->setValue(
                static_cast<float>(connector->normalizedValueOf(static_cast<uint32_t>(control->getTag()))));
            control->invalid();
        }
    }
    if (frame) frame->idle();
}

CView* PluginGUI::createView(const UIAttributes& attributes, const IUIDescription* uiDescription) {
    const std::string* customName = attributes.getAttributeValue("custom-view-name");
    if (customName == nullptr || uiDescription == nullptr) return nullptr;
    CPoint origin;
    CPoint size;
    if (!attributes.getPointAttribute("origin", origin) || !attributes.getPointAttribute("size", size)) return nullptr;

    // The layout names no custom view the editor builds itself; a two-tag pad is the only one kept.
    std::string xName;
    std::string yName;
    if (!CXYPadEx::splitTagNames(*customName, xName, yName)) return nullptr;
    int32_t tag = -1;
    IControlListener* listener = nullptr;
    if (const std::string* tagName = attributes.getAttributeValue("control-tag")) {
        tag = uiDescription->getTagForName(tagName->c_str());
        listener = uiDescription->getControlListener(tagName->c_str());
    }
    auto* pad = new CXYPadEx(CRect(origin.x, origin.y, origin.x + size.x, origin.y + size.y), listener, tag,
                             uiDescription->getTagForName(xName.c_str()), uiDescription->getTagForName(yName.c_str()));
    if (connector) connector->attachCustomView(*customName, pad);
    return pad;
}

IController* PluginGUI::createSubController(UTF8StringPtr, const IUIDescription*) {
    // The layout uses no sub-controller.
    return nullptr;
}

}  // namespace VSTGUI
