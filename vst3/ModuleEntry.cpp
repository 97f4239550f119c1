// Exported entry points of the module: GetPluginFactory, ModuleEntry/ModuleExit and InitDll/ExitDll.
#include "vst3/ModuleEntry.h"

#include "shell/PluginIdentity.h"
#include "vst3/PluginFactory.h"
#include "vst3/VST3Plugin.h"

#include "pluginterfaces/base/funknown.h"

#include <atomic>
#include <cstring>
#include <mutex>

// Gives the entry points C linkage and default visibility, so the host can look them up by name
// even in a build that hides symbols by default.
#define COBALT_EXPORT extern "C" __attribute__((visibility("default")))

namespace Steinberg::Vst::Shell {

using namespace cobalt::shell;

namespace {

// Net number of init calls over exit calls, from ModuleEntry/InitDll and ModuleExit/ExitDll alike.
std::atomic<int> moduleCounter{0};
std::mutex factoryMutex;
// The live factory, guarded by factoryMutex. It is not an owning reference: the factory's own
// count decides when it is deleted.
IPluginFactory* moduleFactory = nullptr;

/// The module's factory; forgets the module pointer when the host releases its last reference.
class ModuleFactory : public PluginFactory {
public:
    using PluginFactory::PluginFactory;
    ~ModuleFactory() override {
        std::lock_guard<std::mutex> lock(factoryMutex);
        // Clears the pointer so the next getModuleFactory builds a fresh factory instead of
        // returning the deleted one.
        if (moduleFactory == this) moduleFactory = nullptr;
    }
};

FUnknown* createPluginInstance(void*) {
    auto* plugin = new (std::nothrow) VST3Plugin();
    if (!plugin) return nullptr;
    // createInstance queries the requested interface from this object and then releases this
    // reference.
    return static_cast<IAudioProcessor*>(plugin);
}

const PFactoryInfo& factoryInfo() {
    // Built once, on the first call. copyTextField cuts each text to its field and zero-fills the
    // rest.
    static const PFactoryInfo info = [] {
        PFactoryInfo record;
        copyTextField(record.vendor, vendorName(), PFactoryInfo::kNameSize);
        copyTextField(record.url, vendorURL(), PFactoryInfo::kURLSize);
        copyTextField(record.email, vendorEmail(), PFactoryInfo::kEmailSize);
        record.flags = PFactoryInfo::kUnicode;
        return record;
    }();
    return info;
}

const PClassInfo2& classInfo() {
    static const PClassInfo2 info = [] {
        PClassInfo2 record{};
        FUID uid;
        uid.fromRegistryString(classIdText());
        uid.toTUID(record.cid);
        record.cardinality = PClassInfo::kManyInstances;
        copyTextField(record.category, kVstAudioEffectClass, PClassInfo::kCategorySize);
        copyTextField(record.name, pluginName(), PClassInfo::kNameSize);
        record.classFlags = 0;
        // Plug-in type code 1 is listed as "Instrument|Synth"; every other code is listed as "Fx".
        copyTextField(record.subCategories, pluginTypeCode() == 1 ? "Instrument|Synth" : "Fx",
                      PClassInfo2::kSubCategoriesSize);
        copyTextField(record.vendor, "", PClassInfo2::kVendorSize);
        copyTextField(record.version, classVersion(), PClassInfo2::kVersionSize);
        copyTextField(record.sdkVersion, sdkVersionText(), PClassInfo2::kVersionSize);
        return record;
    }();
    return info;
}

}  // namespace

bool initModule() {
    // Module initialisation on the first reference has no work to do.
    ++moduleCounter;
    return true;
}

bool exitModule() {
    // Two inits followed by three exits give 1 (true), then 0 (true), then -1 (false).
    const int remaining = --moduleCounter;
    if (remaining == 0) return true;  // de-initialisation has no work to do
    return remaining >= 0;
}

IPluginFactory* getModuleFactory() {
    std::lock_guard<std::mutex> lock(factoryMutex);
    // Later calls return the same factory with one more reference. The first call builds it and
    // registers its single class.
    if (moduleFactory) {
        moduleFactory->addRef();
        return moduleFactory;
    }
    auto* factory = new ModuleFactory(factoryInfo());
    factory->registerClass(classInfo(), &createPluginInstance, nullptr);
    moduleFactory = factory;
    return factory;
}

}  // namespace Steinberg::Vst::Shell

using namespace Steinberg::Vst::Shell;

COBALT_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() { return getModuleFactory(); }
COBALT_EXPORT bool ModuleEntry(void*) { return initModule(); }
COBALT_EXPORT bool ModuleExit() { return exitModule(); }
COBALT_EXPORT bool InitDll() { return initModule(); }
COBALT_EXPORT bool ExitDll() { return exitModule(); }
