// Editor to core and controller: parameter moves, editor life-cycle notices and custom views.
#pragma once

#include "shell/Connectors.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class PluginBase;

namespace Steinberg::Vst {
class EditController;
}

namespace Steinberg::Vst::Shell {

/// Holds one custom view registered under a name and forwards calls to it while it exists.
class CustomViewController : public ICustomView {
public:
    void refreshView() override;
    void pushValue(double value) override;
    void deliverMessage(void* message) override;
    void setView(ICustomView* newView) { view = newView; }
    ICustomView* getView() const { return view; }

private:
    ICustomView* view = nullptr;
};

/// The editor's connector to the core and the edit controller (user-interface thread).
class GUIPluginConnector : public IGUIPluginConnector {
public:
    /// Neither pointer is owned; either may be null.
    GUIPluginConnector(PluginBase* core, EditController* controller);
    ~GUIPluginConnector() override;

    /// Something the shell does on every editor timer tick (user-interface thread); may be empty.
    void setTimerTickAction(std::function<void()> action) { timerTickAction = std::move(action); }
    /// What the editor keeps between openings of its window (user-interface thread); it lives as long
    /// as the connector, which is as long as the plug-in.
    std::shared_ptr<void>& editorMemory() { return editorKeeps; }

    bool attachCustomView(const std::string& name, ICustomView* view) override;
    bool detachCustomView(ICustomView* view) override;
    bool editorOpened() override;
    bool editorClosing() override;
    bool editorTimerTick() override;
    bool attachSubController(const std::string& name, ICustomView* view) override;
    bool detachSubController(ICustomView* view) override;
    std::uint32_t reservedCount() override { return 0; }
    std::uint32_t reservedControlID() override { return 0xFFFFFFFFu; }
    bool filterValueChange(std::int32_t, double) override { return false; }
    void reserved10() override {}
    void editorParameterChanged(std::uint32_t controlID, double plainValue, double normalizedValue) override;
    double normalizedValueOf(std::uint32_t controlID) override;
    void reserved13() override {}
    double plainValueOf(std::uint32_t controlID) override;
    void reserved15() override {}
    void reserved16() override {}
    void reserved17() override {}
    /// The controller's beginEdit, which tells the host (touch, latch, one undo step per gesture).
    void beginParameterEdit(std::uint32_t controlID) override;
    /// The controller's endEdit.
    void endParameterEdit(std::uint32_t controlID) override;

private:
    using ControllerMap = std::map<std::string, std::unique_ptr<CustomViewController>>;

    bool attachTo(ControllerMap& map, const std::string& name, ICustomView* view, std::uint32_t kind);
    bool detachFrom(ControllerMap& map, ICustomView* view, std::uint32_t kind);
    bool sendToCore(std::uint32_t kind, CustomViewController* controller = nullptr, const std::string& name = {});

    PluginBase* core;
    EditController* controller;
    std::function<void()> timerTickAction;
    std::shared_ptr<void> editorKeeps;
    ControllerMap customViews;
    ControllerMap subControllers;
};

}  // namespace Steinberg::Vst::Shell
