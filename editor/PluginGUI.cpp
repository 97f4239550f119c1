// The editor controller's life cycle: description, frame, views, zoom and refresh timer.
#include "editor/PluginGUI.h"

#include "editor/CapturePanel.h"
#include "editor/PresetBar.h"
#include "editor/TunerStrip.h"
#include "editor/UserCabinetPanel.h"
#include "editor/XYPad.h"
#include "resources/PluginGuiDescription.h"

#include <cmath>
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
        for (const HiDpiBitmap& bitmap : pluginGuiHiDpiBitmaps())
            registerEmbeddedResource(bitmap.resourceName, bitmap.png.data(), bitmap.png.size());
    }
}

void countEditorOut() {
    if (--liveEditors > 0) return;
    unregisterEmbeddedResource(pluginGuiDescriptionName);
    for (const HiDpiBitmap& bitmap : pluginGuiHiDpiBitmaps()) unregisterEmbeddedResource(bitmap.resourceName);
}

}  // namespace

int32_t PluginGUI::liveCount() { return liveEditors; }

PluginGUI::PluginGUI(const std::string& name)
    : descriptionName(name), readouts([this](const CControl& control) { return valueText(control.getTag()); }) {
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

    // "Scale GUI" sets the size whatever page shows: its binding lives as long as the editor is
    // open and gives the zoom before the frame exists.
    if (const PluginParameter* scale = findCopy(scaleGuiTag); scale && findBinding(scaleGuiTag) == nullptr) {
        ControlBinding& binding =
            *bindings.emplace(scaleGuiTag, std::make_unique<ControlBinding>(*scale, *this)).first->second;
        bindingCreated(scaleGuiTag, binding);
    }
    pendingScaling.reset();
    syncFromController(scaleGuiTag);

    const CPoint size = windowSizeFor(zoom, contentScale);
    frame = new CFrame(CRect(0., 0., size.x, size.y), this);
    frame->setTransform(CGraphicsTransform().scale(zoom * contentScale, zoom * contentScale));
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
        pendingScaling.reset();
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
    readouts.attach(*frame);
    refreshTimer->setFireTime(50);
    refreshTimer->start();
    if (connector) connector->editorOpened();
    return true;
}

void PluginGUI::close() {
    // A gesture cut short (the window closes mid-drag) still ends for the host.
    while (!openGestures.empty()) finishGesture(openGestures.front().first);
    if (presetDialog) presetDialog->cancel();
    if (connector) connector->editorClosing();
    if (frame == nullptr) return;
    frame->unregisterMouseObserver(this);
    frame->unregisterViewAddedRemovedObserver(this);
    readouts.detach();
    presetBar = nullptr;
    for (auto& entry : bindings) entry.second->releaseControls();
    bindings.clear();
    timerRefreshedControls.clear();
    parameterCopies.clear();
    pendingScaling.reset();
    refreshTimer->stop();
    CFrame* closing = frame;
    frame = nullptr;
    closing->close();
}

bool PluginGUI::buildView() {
    if (!description || frame == nullptr) return false;
    CView* view = description->createView(templateName.c_str(), this);
    if (view == nullptr) return false;
    // Adding the view builds the page shown; the frame already has the size of the zoom, which
    // open read from "Scale GUI" before the frame existed.
    frame->addView(view);
    applyScaling({zoom, contentScale}, windowSizeFor(zoom, contentScale));
    if (windowFrame) windowFrame->setDesignerMode(false);
    return true;
}

double PluginGUI::zoomOfEntry(int32_t index) {
    const float percent =
        index >= 0 && static_cast<size_t>(index) < std::size(zoomPercent) ? zoomPercent[index] : 100.f;
    return static_cast<double>(percent * 0.01f);
}

CPoint PluginGUI::windowSizeFor(double zoomFactor, double scaleFactor) const {
    // A thousandth of a pixel of slack: the factors are floats, and 0.65 × 2 must not lose a pixel.
    auto pixels = [&](CCoord length) { return std::floor(length * zoomFactor * scaleFactor + 1e-3); };
    return CPoint(pixels(templateSize.x), pixels(templateSize.y));
}

void PluginGUI::applyScaling(const Scaling& scaling, const CPoint& size) {
    zoom = scaling.zoom;
    contentScale = scaling.contentScale;
    if (frame == nullptr) return;
    const double factor = zoom * contentScale;
    frame->setTransform(CGraphicsTransform().scale(factor, factor));
    frame->setSize(size.x, size.y);
    frame->invalid();
}

void PluginGUI::requestScaling(const Scaling& wanted) {
    if (wanted == Scaling{getWantedZoom(), getWantedContentScale()}) return;
    const CPoint size = windowSizeFor(wanted.zoom, wanted.contentScale);
    if (frame == nullptr || windowFrame == nullptr) {
        // Nothing shown yet, or no host window to ask: the size is the editor's own business.
        pendingScaling.reset();
        applyScaling(wanted, size);
        return;
    }
    // The host decides: the frame changes when it answers with the window's new size.
    pendingScaling = wanted;
    if (!windowFrame->requestWindowSize(0., 0., size.x, size.y)) pendingScaling.reset();
}

void PluginGUI::windowResized(int32_t width, int32_t height) {
    const Scaling shown = pendingScaling.value_or(Scaling{zoom, contentScale});
    pendingScaling.reset();
    applyScaling(shown, CPoint(width, height));
}

void PluginGUI::adoptWindowSize(int32_t width, int32_t height) {
    const CPoint wanted = getWantedWindowSize();
    if (frame == nullptr || (wanted.x == width && wanted.y == height)) return;
    const Scaling scaling{getWantedZoom(), getWantedContentScale()};
    pendingScaling.reset();
    applyScaling(scaling, CPoint(width, height));
    pendingScaling = scaling;
    if (windowFrame == nullptr || !windowFrame->requestWindowSize(0., 0., wanted.x, wanted.y)) pendingScaling.reset();
}

void PluginGUI::scaleView(int32_t index) { requestScaling({zoomOfEntry(index), getWantedContentScale()}); }

void PluginGUI::setContentScale(double factor) {
    if (!(factor > 0.) || !std::isfinite(factor)) return;
    requestScaling({getWantedZoom(), factor});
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
    readouts.tick();
    if (presetBar) presetBar->tick();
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

    // The preset bar of the header, on every page.
    if (*customName == presetBarViewName) {
        IPresetBarHost* host = presetBarHost();
        if (host == nullptr) return nullptr;
        presetBar = owned(new CPresetBar(CRect(origin.x, origin.y, origin.x + size.x, origin.y + size.y), *host));
        presetBar->remember();  // one reference for the container it goes into
        return presetBar.get();
    }

    // The user cabinet panels of the "Cabinets" page.
    for (int side = 0; side < 2; ++side) {
        if (*customName != userCabinetPanelNames[side]) continue;
        auto* panel =
            new UserCabinetPanel(CRect(origin.x, origin.y, origin.x + size.x, origin.y + size.y), side, connector);
        if (connector) connector->attachCustomView(*customName, panel);
        return panel;
    }

    // The capture panels of the "Captures" page.
    for (int side = 0; side < 2; ++side) {
        if (*customName != capturePanelNames[side]) continue;
        auto* panel =
            new CapturePanel(CRect(origin.x, origin.y, origin.x + size.x, origin.y + size.y), side, connector);
        if (connector) connector->attachCustomView(*customName, panel);
        return panel;
    }

    // The tuner's needle: its tag is the cents output, "note-tag" names the note output. It is bound
    // like any control and redrawn by the refresh timer (see bindControl).
    if (*customName == "TunerStrip") {
        const std::string* centsName = attributes.getAttributeValue("control-tag");
        const std::string* noteName = attributes.getAttributeValue("note-tag");
        const int32_t centsTag = centsName ? uiDescription->getTagForName(centsName->c_str()) : -1;
        const int32_t noteTag = noteName ? uiDescription->getTagForName(noteName->c_str()) : -1;
        IControlListener* listener = centsName ? uiDescription->getControlListener(centsName->c_str()) : nullptr;
        return new CTunerStrip(CRect(origin.x, origin.y, origin.x + size.x, origin.y + size.y), listener, centsTag,
                               *this, noteTag);
    }

    // Otherwise only a two-tag pad is built here (the layout has none).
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

void PluginGUI::onMouseEntered(CView* view, CFrame*) { readouts.pointerEntered(view); }

void PluginGUI::onMouseExited(CView* view, CFrame*) { readouts.pointerExited(view); }

IController* PluginGUI::createSubController(UTF8StringPtr, const IUIDescription*) {
    // The layout uses no sub-controller.
    return nullptr;
}

}  // namespace VSTGUI
