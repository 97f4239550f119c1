// The module's exported entry points and its class factory, called through the loaded bundle.
#include "tests/plugin/PluginHarness.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

namespace cobalt::test {
namespace {

using Counter = bool (*)();
using EntryWithHandle = bool (*)(void*);
using FactoryGetter = IPluginFactory* (*)();

/// Whether every byte behind the text's terminator is zero.
bool zeroFilledBehindText(const char* field, std::size_t width) {
    const std::size_t length = strnlen(field, width);
    if (length == width) return false;
    for (std::size_t i = length; i < width; ++i)
        if (field[i] != 0) return false;
    return true;
}

TEST(ModuleFactory, FactoryInformationIsFilledAndZeroPadded) {
    PluginModule module(COBALT_BUNDLE);
    PFactoryInfo info;
    std::memset(static_cast<void*>(&info), 0x5A, sizeof(info));  // garbage the factory must overwrite
    ASSERT_EQ(module.factory()->getFactoryInfo(&info), kResultOk);

    EXPECT_STREQ(info.vendor, "Quillfen Audio");
    EXPECT_EQ(std::string(info.url).rfind("http", 0), 0u) << info.url;
    EXPECT_NE(std::string(info.email).find('@'), std::string::npos) << info.email;
    EXPECT_EQ(info.flags, 16);
    EXPECT_TRUE(zeroFilledBehindText(info.vendor, sizeof(info.vendor)));
    EXPECT_TRUE(zeroFilledBehindText(info.url, sizeof(info.url)));
    EXPECT_TRUE(zeroFilledBehindText(info.email, sizeof(info.email)));
}

TEST(ModuleFactory, OneEffectClassDescribedAlikeInAllThreeForms) {
    PluginModule module(COBALT_BUNDLE);
    IPluginFactory* factory = module.factory();
    ASSERT_EQ(factory->countClasses(), 1);

    PClassInfo basic{};
    ASSERT_EQ(factory->getClassInfo(0, &basic), kResultOk);
    EXPECT_STREQ(basic.name, "CobaltMini");
    EXPECT_STREQ(basic.category, "Audio Module Class");
    EXPECT_EQ(basic.cardinality, PClassInfo::kManyInstances);
    EXPECT_NE(factory->getClassInfo(1, &basic), kResultOk);

    auto factory2 = queryInterfaceOf<IPluginFactory2>(factory);
    ASSERT_TRUE(factory2);
    PClassInfo2 info{};
    ASSERT_EQ(factory2->getClassInfo2(0, &info), kResultOk);
    EXPECT_EQ(std::memcmp(info.cid, basic.cid, sizeof(TUID)), 0);
    EXPECT_STREQ(info.name, "CobaltMini");
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_STREQ(info.subCategories, "Fx");
    EXPECT_STREQ(info.vendor, "");
    EXPECT_STREQ(info.version, "1.0.0.001");
    EXPECT_STREQ(info.sdkVersion, "VST 3.7.2");
    EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
    EXPECT_EQ(info.classFlags, 0u);

    auto factory3 = queryInterfaceOf<IPluginFactory3>(factory);
    ASSERT_TRUE(factory3);
    PClassInfoW wide{};
    ASSERT_EQ(factory3->getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(std::memcmp(wide.cid, info.cid, sizeof(TUID)), 0);
    EXPECT_EQ(text(wide.name), "CobaltMini");
    EXPECT_STREQ(wide.category, "Audio Module Class");
    EXPECT_STREQ(wide.subCategories, "Fx");
    EXPECT_EQ(text(wide.vendor), "");
    EXPECT_EQ(text(wide.version), "1.0.0.001");
    EXPECT_EQ(text(wide.sdkVersion), "VST 3.7.2");
    EXPECT_EQ(wide.cardinality, PClassInfo::kManyInstances);
    EXPECT_EQ(wide.classFlags, 0u);
}

TEST(ModuleFactory, CreatesIndependentInstancesOnlyForItsClass) {
    PluginModule module(COBALT_BUNDLE);
    PClassInfo info{};
    ASSERT_EQ(module.factory()->getClassInfo(0, &info), kResultOk);

    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(module.factory()->createInstance(info.cid, IComponent::iid, &first), kResultOk);
    ASSERT_EQ(module.factory()->createInstance(info.cid, IAudioProcessor::iid, &second), kResultOk);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto firstProcessor = queryInterfaceOf<IAudioProcessor>(static_cast<IComponent*>(first));
    EXPECT_NE(firstProcessor.get(), second);
    static_cast<IComponent*>(first)->release();
    static_cast<IAudioProcessor*>(second)->release();

    TUID unknown{};
    void* none = reinterpret_cast<void*>(1);
    EXPECT_NE(module.factory()->createInstance(unknown, IComponent::iid, &none), kResultOk);
    EXPECT_EQ(none, nullptr);
}

TEST(ModuleFactory, SecondGetPluginFactoryReturnsTheSameObjectWithOneMoreReference) {
    PluginModule module(COBALT_BUNDLE);
    auto getFactory = reinterpret_cast<FactoryGetter>(module.symbol("GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);

    IPluginFactory* held = module.factory();
    const uint32 before = held->addRef() - 1;
    held->release();

    IPluginFactory* again = getFactory();
    EXPECT_EQ(again, held);
    const uint32 after = held->addRef() - 1;
    held->release();
    EXPECT_EQ(after, before + 1);
    again->release();
}

TEST(ModuleFactory, AFactoryReleasedByEveryHolderIsBuiltAnewOnTheNextCall) {
    // Loaded without the test loader, so that this test holds the factory's only reference.
    void* handle = dlopen(PluginModule::moduleFileOf(COBALT_BUNDLE).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    auto getFactory = reinterpret_cast<FactoryGetter>(dlsym(handle, "GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);
    IPluginFactory* first = getFactory();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->release(), 0u);  // gone: the module must not hand it out again

    IPluginFactory* second = getFactory();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->countClasses(), 1);
    PClassInfo info{};
    EXPECT_EQ(second->getClassInfo(0, &info), kResultOk);
    EXPECT_STREQ(info.name, "CobaltMini");
    EXPECT_EQ(second->release(), 0u);
    // The handle stays open: unloading here would hide the module's code from the leak check of
    // sanitizer builds, which then reports the libraries it pulled in as lost.
}

// The module counter is shared by both pairs of entry points. The loaded module has been entered
// once (by the loader), so the counter starts at 1 here and must end there.
TEST(ModuleEntryPoints, CountEntriesAndRefuseOneExitTooMany) {
    PluginModule module(COBALT_BUNDLE);
    const auto initDll = reinterpret_cast<Counter>(module.symbol("InitDll"));
    const auto exitDll = reinterpret_cast<Counter>(module.symbol("ExitDll"));
    const auto moduleEntry = reinterpret_cast<EntryWithHandle>(module.symbol("ModuleEntry"));
    const auto moduleExit = reinterpret_cast<Counter>(module.symbol("ModuleExit"));
    ASSERT_TRUE(initDll && exitDll && moduleEntry && moduleExit);

    struct Step {
        const char* call;
        bool expected;
    };
    const Step steps[] = {
        {"InitDll", true},     {"ModuleEntry", true}, {"ExitDll", true},
        {"ModuleExit", true},  {"ExitDll", true},  // 1 -> 0: the last reference
        {"ExitDll", false},                        // 0 -> -1: one exit more than entries
        {"InitDll", true},                         // -1 -> 0
        {"ModuleExit", false},                     // 0 -> -1 through the other pair
        {"ModuleEntry", true}, {"InitDll", true},  // back to the loader's one reference
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.call);
        const std::string call = step.call;
        bool answer = false;
        if (call == "InitDll") answer = initDll();
        else if (call == "ExitDll") answer = exitDll();
        else if (call == "ModuleEntry") answer = moduleEntry(nullptr);
        else answer = moduleExit();
        EXPECT_EQ(answer, step.expected);
    }
}

}  // namespace
}  // namespace cobalt::test
