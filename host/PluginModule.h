// Loads a VST3 bundle (or a bare module file) and hands out its factory and plug-in instances.
#pragma once

#include "host/HostObjects.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace cobalt::host {

/// Raised with a one-line, user-facing message when something cannot be loaded or set up.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One loaded module: dlopen, ModuleEntry and GetPluginFactory; ModuleExit and dlclose when destroyed.
class PluginModule {
public:
    /// Loads "X.vst3" (its Contents/x86_64-linux/X.so) or a module file; throws HostError.
    explicit PluginModule(const std::string& path);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    IPluginFactory* factory() const { return pluginFactory; }
    const std::string& modulePath() const { return path; }
    /// Class index of the first audio effect class, or -1.
    int32 firstAudioClass() const;
    /// Resolves an exported symbol, or null.
    void* symbol(const char* name) const;

    /// The module file inside a bundle (or the path itself when it is not a bundle folder).
    static std::string moduleFileOf(const std::string& bundleOrModule);

private:
    std::string path;
    void* handle = nullptr;
    IPluginFactory* pluginFactory = nullptr;
    bool entered = false;
};

/// One instance of a plug-in class, with its controller (the same object or a separate one).
class PluginInstance {
public:
    /// Creates and initialises the class at `classIndex`; throws HostError.
    PluginInstance(PluginModule& module, int32 classIndex);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    IComponent* component() const { return componentPtr; }
    IAudioProcessor* processor() const { return processorPtr; }
    IEditController* controller() const { return controllerPtr; }
    ComponentHandler& handler() { return *componentHandler; }
    /// Whether the controller is the component object itself.
    bool singleComponent() const { return controllerIsComponent; }

    /// All controller parameters' information, in controller order.
    std::vector<ParameterInfo> parameterInfos() const;
    /// The id of the parameter with this title; throws HostError when there is none.
    ParamID parameterByTitle(const std::string& title) const;
    /// The first parameter whose flags contain `flag`, or false.
    bool findParameterWithFlag(int32 flag, ParamID& id) const;

    /// The component's state chunk.
    std::vector<std::uint8_t> saveState() const;
    /// Restores a project: component setState, then the controller's setComponentState, same bytes.
    tresult restoreState(const std::vector<std::uint8_t>& bytes);

    /// Values the host set on the controller before any processing (parameter id, normalised
    /// value); whoever processes first sends them to the processor with its first block.
    std::vector<std::pair<ParamID, ParamValue>> startingValues;

private:
    IComponent* componentPtr = nullptr;
    IAudioProcessor* processorPtr = nullptr;
    IEditController* controllerPtr = nullptr;
    ComponentHandler* componentHandler = nullptr;
    HostApplication* hostContext = nullptr;
    bool controllerIsComponent = false;
};

/// Converts a 16-bit SDK string to 8-bit UTF-8 text.
std::string toUtf8(const Steinberg::Vst::TChar* text);

}  // namespace cobalt::host
