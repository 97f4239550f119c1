/*
 * Loads a VST3 module with dlopen, runs its optional ModuleEntry and takes its plug-in factory.
 * PluginInstance creates a component of a chosen class from that factory and initialises it with a
 * host context and a component handler. It then finds or creates the edit controller, connects it
 * to the component, and offers parameter lookup and state save and restore. The instance's objects
 * come from the module's code, so runInfo creates the module first and destroys it after the
 * instance.
 */
#include "host/PluginModule.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace cobalt::host {
namespace {

using ModuleEntryFunction = bool (*)(void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = IPluginFactory* (*)();

// In an AddressSanitizer build the module stays mapped after dlclose (its exit functions still run):
// the leak check at process exit can then name the plug-in's own frames, and libraries it pulled in
// keep the tables they allocated when loaded instead of having them reported as leaks.
#if defined(__SANITIZE_ADDRESS__)
constexpr int keepMapped = RTLD_NODELETE;
#else
constexpr int keepMapped = 0;
#endif

bool isDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Returns the interface with the reference queryInterface added, or null; the caller must release
// it.
template <class T>
T* queryAs(FUnknown* object) {
    if (!object) return nullptr;
    void* result = nullptr;
    if (object->queryInterface(T::iid, &result) != kResultOk) return nullptr;
    return static_cast<T*>(result);
}

}  // namespace

std::string toUtf8(const TChar* text) {
    std::string out;
    if (!text) return out;
    for (; *text; ++text) {
        // Each 16-bit code unit is encoded on its own in one to three bytes: 0x41 stays one byte,
        // 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
        const auto c = static_cast<std::uint32_t>(static_cast<std::uint16_t>(*text));
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string PluginModule::moduleFileOf(const std::string& bundleOrModule) {
    std::string bundle = bundleOrModule;
    while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
    if (!isDirectory(bundle)) return bundle;
    const auto slash = bundle.rfind('/');
    std::string name = slash == std::string::npos ? bundle : bundle.substr(slash + 1);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0) name.resize(name.size() - 5);
    return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

PluginModule::PluginModule(const std::string& bundlePath) : path(moduleFileOf(bundlePath)) {
    // RTLD_NOW resolves every symbol at load, so a missing one fails here; RTLD_LOCAL keeps the
    // plug-in's symbols out of later lookups by other modules.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | keepMapped);
    if (!handle) throw HostError("cannot load plug-in '" + bundlePath + "': " + dlerror());
    // ModuleEntry is optional; entered records that it ran, so ModuleExit is called only to
    // balance it.
    if (auto entry = reinterpret_cast<ModuleEntryFunction>(dlsym(handle, "ModuleEntry"))) {
        if (!entry(handle)) {
            dlclose(handle);
            throw HostError("plug-in '" + bundlePath + "': ModuleEntry failed");
        }
        entered = true;
    }
    auto getFactory = reinterpret_cast<GetFactoryFunction>(dlsym(handle, "GetPluginFactory"));
    pluginFactory = getFactory ? getFactory() : nullptr;
    // A throwing constructor gets no destructor, so a failure here undoes the load by hand:
    // ModuleExit first, then dlclose.
    if (!pluginFactory) {
        if (entered)
            if (auto exit = reinterpret_cast<ModuleExitFunction>(dlsym(handle, "ModuleExit"))) exit();
        dlclose(handle);
        throw HostError("plug-in '" + bundlePath + "' has no plug-in factory");
    }
}

PluginModule::~PluginModule() {
    // The factory is released while the module's code is still loaded, then ModuleExit runs, and
    // dlclose comes last.
    if (pluginFactory) pluginFactory->release();
    if (entered)
        if (auto exit = reinterpret_cast<ModuleExitFunction>(dlsym(handle, "ModuleExit"))) exit();
    if (handle) dlclose(handle);
}

void* PluginModule::symbol(const char* name) const { return dlsym(handle, name); }

// Uses the basic class info and returns -1 when no class has the audio effect category.
int32 PluginModule::firstAudioClass() const {
    const int32 count = pluginFactory->countClasses();
    for (int32 i = 0; i < count; ++i) {
        PClassInfo info{};
        if (pluginFactory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0)
            return i;
    }
    return -1;
}

PluginInstance::PluginInstance(PluginModule& module, int32 classIndex) {
    IPluginFactory* factory = module.factory();
    PClassInfo info{};
    if (classIndex < 0 || factory->getClassInfo(classIndex, &info) != kResultOk)
        throw HostError("plug-in has no audio effect class");

    void* object = nullptr;
    if (factory->createInstance(info.cid, IComponent::iid, &object) != kResultOk || !object)
        throw HostError("plug-in class '" + std::string(info.name) + "' cannot be created");
    componentPtr = static_cast<IComponent*>(object);

    // Both host objects start with one reference, which this instance owns and gives back in the
    // destructor or on the failure path below.
    hostContext = new HostApplication();
    componentHandler = new ComponentHandler();
    // No destructor runs after a throw here, so everything created so far is released first.
    if (componentPtr->initialize(hostContext) != kResultOk) {
        componentPtr->release();
        componentPtr = nullptr;
        hostContext->release();
        componentHandler->release();
        throw HostError("plug-in '" + std::string(info.name) + "' failed to initialise");
    }
    // The processor is the component seen through another interface; it holds its own reference,
    // which the destructor releases.
    processorPtr = queryAs<IAudioProcessor>(componentPtr);

    controllerPtr = queryAs<IEditController>(componentPtr);
    // A component that is its own controller is initialised and terminated only once, as the
    // component. A separate controller gets its own initialize and terminate.
    controllerIsComponent = controllerPtr != nullptr;
    if (!controllerPtr) {
        TUID controllerCid{};
        if (componentPtr->getControllerClassId(controllerCid) == kResultOk &&
            factory->createInstance(controllerCid, IEditController::iid, &object) == kResultOk && object) {
            controllerPtr = static_cast<IEditController*>(object);
            controllerPtr->initialize(hostContext);
            auto* componentConnection = queryAs<IConnectionPoint>(componentPtr);
            auto* controllerConnection = queryAs<IConnectionPoint>(controllerPtr);
            // The points are connected both ways; the references from queryAs are released once
            // connected.
            if (componentConnection && controllerConnection) {
                componentConnection->connect(controllerConnection);
                controllerConnection->connect(componentConnection);
            }
            if (componentConnection) componentConnection->release();
            if (controllerConnection) controllerConnection->release();
        }
    }
    // The handler is set last, once the controller exists and is initialised.
    if (controllerPtr) controllerPtr->setComponentHandler(componentHandler);
}

PluginInstance::~PluginInstance() {
    // Teardown runs opposite to setup. The handler is detached first, so no edit reaches it during
    // termination; then go the controller, the processor reference and the component, and the host
    // objects last.
    if (controllerPtr) {
        controllerPtr->setComponentHandler(nullptr);
        if (!controllerIsComponent) controllerPtr->terminate();
        controllerPtr->release();
    }
    if (processorPtr) processorPtr->release();
    if (componentPtr) {
        componentPtr->terminate();
        componentPtr->release();
    }
    if (componentHandler) componentHandler->release();
    if (hostContext) hostContext->release();
}

// Builds a fresh list from the controller on each call and skips indices whose info cannot be
// read; the list is empty without a controller.
std::vector<ParameterInfo> PluginInstance::parameterInfos() const {
    std::vector<ParameterInfo> infos;
    if (!controllerPtr) return infos;
    const int32 count = controllerPtr->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (controllerPtr->getParameterInfo(i, info) == kResultOk) infos.push_back(info);
    }
    return infos;
}

namespace {

/// A title as a user may type it: lower case, without spaces.
std::string looseTitle(const std::string& title) {
    std::string loose;
    for (const char c : title)
        if (c != ' ') loose += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return loose;
}

/// Edits (insertions, deletions, substitutions, swaps of neighbours) from `a` to `b`.
size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b. The extra
    // case counts a swap of two neighbours as one edit, so "gian" to "gain" is 1.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

ParamID PluginInstance::parameterByTitle(const std::string& title) const {
    const std::vector<ParameterInfo> infos = parameterInfos();
    // The exact title wins; the loose match is tried only when no title is identical.
    for (const ParameterInfo& info : infos)
        if (toUtf8(info.title) == title) return info.id;
    // Then regardless of case and spaces, when that names exactly one parameter.
    const std::string loose = looseTitle(title);
    std::vector<std::string> matches;
    ParamID found = 0;
    for (const ParameterInfo& info : infos)
        if (looseTitle(toUtf8(info.title)) == loose) {
            matches.push_back(toUtf8(info.title));
            found = info.id;
        }
    if (matches.size() == 1) return found;
    if (matches.size() > 1) {
        std::string names;
        for (const std::string& name : matches) names += (names.empty() ? "'" : ", '") + name + "'";
        throw HostError("parameter '" + title + "' is ambiguous: " + names);
    }
    // A near miss: the closest title within a third of the name's length (at least one edit).
    std::string nearest;
    // best starts one above the allowed distance: "cutof" (5 characters) allows 1 edit, and
    // "frequncy" (8) allows 2. On a tie the parameter listed first is kept.
    size_t best = std::max<size_t>(1, loose.size() / 3) + 1;
    for (const ParameterInfo& info : infos) {
        const size_t distance = editDistance(loose, looseTitle(toUtf8(info.title)));
        if (distance < best) {
            best = distance;
            nearest = toUtf8(info.title);
        }
    }
    if (!nearest.empty()) throw HostError("unknown parameter '" + title + "'; did you mean '" + nearest + "'?");
    throw HostError("unknown parameter '" + title + "'");
}

// Finds the first parameter, in controller order, that carries any of the bits in flag; id is left
// untouched when none does.
bool PluginInstance::findParameterWithFlag(int32 flag, ParamID& id) const {
    for (const ParameterInfo& info : parameterInfos()) {
        if ((info.flags & flag) != 0) {
            id = info.id;
            return true;
        }
    }
    return false;
}

// Returns an empty vector when getState fails; release gives back the stream's only reference.
std::vector<std::uint8_t> PluginInstance::saveState() const {
    auto* stream = new MemoryStream();
    std::vector<std::uint8_t> bytes;
    if (componentPtr->getState(stream) == kResultOk) bytes = stream->bytes();
    stream->release();
    return bytes;
}

// The component gets the bytes first; the controller gets the same bytes after a rewind, through
// setComponentState. The component's result is returned, and the controller's is not checked.
tresult PluginInstance::restoreState(const std::vector<std::uint8_t>& bytes) {
    auto* stream = new MemoryStream(bytes);
    const tresult result = componentPtr->setState(stream);
    if (controllerPtr) {
        stream->rewind();
        controllerPtr->setComponentState(stream);
    }
    stream->release();
    return result;
}

}  // namespace cobalt::host
