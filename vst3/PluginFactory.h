// The module's class factory: factory information and the classes it can create.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <atomic>
#include <vector>

namespace Steinberg::Vst::Shell {

/// Creates one instance of a registered class; returns null on failure.
using CreateInstanceFunction = FUnknown* (*)(void* context);

/// A reference-counted IPluginFactory3 over a fixed list of classes.
class PluginFactory : public IPluginFactory3 {
public:
    explicit PluginFactory(const PFactoryInfo& info);
    virtual ~PluginFactory();
    PluginFactory(const PluginFactory&) = delete;
    PluginFactory& operator=(const PluginFactory&) = delete;

    /// Registers a class with its creation function and the context passed to it.
    bool registerClass(const PClassInfo2& info, CreateInstanceFunction create, void* context = nullptr);

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
    int32 PLUGIN_API countClasses() override;
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
    tresult PLUGIN_API createInstance(FIDString cid, FIDString interfaceID, void** obj) override;
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult PLUGIN_API setHostContext(FUnknown* context) override;

    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

private:
    struct ClassEntry {
        PClassInfo2 info;
        CreateInstanceFunction create;
        void* context;
    };

    PFactoryInfo factoryInfo;
    std::vector<ClassEntry> classes;
    std::atomic<uint32> referenceCount{1};
};

/// Copies text into a fixed-width field: truncated to width - 1 characters, zero-filled behind.
void copyTextField(char8* field, const char8* text, size_t width);

}  // namespace Steinberg::Vst::Shell
