/*
 * Implements a VST3 plug-in factory over class records kept in registration order, each with a
 * creation function and a context. The three class-info queries all read the same PClassInfo2
 * record: getClassInfo cuts it down, and getClassInfoUnicode widens its text to char16.
 * createInstance finds a record by class ID, builds the object and hands back the requested
 * interface. The factory's lifetime follows its reference count: queryInterface and addRef raise
 * it, and the release that reaches zero deletes the factory.
 */
#include "vst3/PluginFactory.h"

#include "pluginterfaces/base/ustring.h"

#include <cstring>

namespace Steinberg::Vst::Shell {

void copyTextField(char8* field, const char8* text, size_t width) {
    // The whole field is zero-filled first, so the text always ends in a zero. Width 8 with
    // "ABCDEFGHIJ" keeps "ABCDEFG". Null text or width 0 leaves only the zeros.
    std::memset(field, 0, width);
    if (!text || width == 0) return;
    const size_t length = std::min(std::strlen(text), width - 1);
    std::memcpy(field, text, length);
}

namespace {

void copyWideField(char16* field, const char8* text, int32 width) {
    std::memset(field, 0, sizeof(char16) * static_cast<size_t>(width));
    if (text) UString(field, width).fromAscii(text);
    // Forces the last char16 to zero, so width must be at least 1.
    field[width - 1] = 0;
}

}  // namespace

PluginFactory::PluginFactory(const PFactoryInfo& info) : factoryInfo(info) {}

PluginFactory::~PluginFactory() = default;

bool PluginFactory::registerClass(const PClassInfo2& info, CreateInstanceFunction create, void* context) {
    // A null creation function is refused. Duplicate class IDs are kept, and createInstance uses
    // the first match.
    if (!create) return false;
    classes.push_back({info, create, context});
    return true;
}

tresult PLUGIN_API PluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (!info) return kInvalidArgument;
    std::memcpy(info, &factoryInfo, sizeof(PFactoryInfo));
    return kResultOk;
}

int32 PLUGIN_API PluginFactory::countClasses() { return static_cast<int32>(classes.size()); }

tresult PLUGIN_API PluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    const PClassInfo2& source = classes[static_cast<size_t>(index)].info;
    *info = PClassInfo{};
    std::memcpy(info->cid, source.cid, sizeof(TUID));
    info->cardinality = source.cardinality;
    copyTextField(info->category, source.category, PClassInfo::kCategorySize);
    copyTextField(info->name, source.name, PClassInfo::kNameSize);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    // The index is checked against the record count before any access.
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    std::memcpy(info, &classes[static_cast<size_t>(index)].info, sizeof(PClassInfo2));
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    if (!info || index < 0 || index >= countClasses()) return kInvalidArgument;
    const PClassInfo2& source = classes[static_cast<size_t>(index)].info;
    *info = PClassInfoW{};
    std::memcpy(info->cid, source.cid, sizeof(TUID));
    info->cardinality = source.cardinality;
    copyTextField(info->category, source.category, PClassInfo::kCategorySize);
    copyWideField(info->name, source.name, PClassInfo::kNameSize);
    info->classFlags = source.classFlags;
    copyTextField(info->subCategories, source.subCategories, PClassInfoW::kSubCategoriesSize);
    copyWideField(info->vendor, source.vendor, PClassInfoW::kVendorSize);
    copyWideField(info->version, source.version, PClassInfoW::kVersionSize);
    copyWideField(info->sdkVersion, source.sdkVersion, PClassInfoW::kVersionSize);
    return kResultOk;
}

tresult PLUGIN_API PluginFactory::createInstance(FIDString cid, FIDString interfaceID, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !interfaceID) return kInvalidArgument;
    for (const ClassEntry& entry : classes) {
        if (std::memcmp(entry.info.cid, cid, sizeof(TUID)) != 0) continue;
        FUnknown* instance = entry.create(entry.context);
        if (!instance) return kOutOfMemory;
        const tresult result = instance->queryInterface(interfaceID, obj);
        // The creation reference is dropped once queryInterface has added the caller's, so the
        // caller's reference is the one that keeps the object. A failed query releases the only
        // reference.
        instance->release();
        if (result != kResultOk) *obj = nullptr;
        return result == kResultOk ? kResultOk : kNoInterface;
    }
    // An unregistered class ID answers kNoInterface.
    return kNoInterface;
}

// The host context is ignored.
tresult PLUGIN_API PluginFactory::setHostContext(FUnknown*) { return kResultOk; }

tresult PLUGIN_API PluginFactory::queryInterface(const TUID queried, void** obj) {
    if (!obj) return kInvalidArgument;
    // A query for FUnknown answers with the IPluginFactory view of the object.
    if (FUnknownPrivate::iidEqual(queried, IPluginFactory::iid) || FUnknownPrivate::iidEqual(queried, FUnknown::iid)) {
        *obj = static_cast<IPluginFactory*>(this);
    } else if (FUnknownPrivate::iidEqual(queried, IPluginFactory2::iid)) {
        *obj = static_cast<IPluginFactory2*>(this);
    } else if (FUnknownPrivate::iidEqual(queried, IPluginFactory3::iid)) {
        *obj = static_cast<IPluginFactory3*>(this);
    } else {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 PLUGIN_API PluginFactory::addRef() { return ++referenceCount; }

uint32 PLUGIN_API PluginFactory::release() {
    const uint32 remaining = --referenceCount;
    // The count is taken before the delete, so the return reads no member of a deleted object.
    if (remaining == 0) delete this;
    return remaining;
}

}  // namespace Steinberg::Vst::Shell
