// Factory, class information, object creation and interfaces, buses.
#include "host/validation/CheckSupport.h"
#include "host/validation/Checks.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <cstring>
#include <set>

namespace cobalt::validation {
namespace {

/// Whether a fixed-width text field holds a terminated string.
bool terminated(const char* field, size_t width) { return std::memchr(field, 0, width) != nullptr; }

// Asks `object` for interface T and answers null on a null object or any failure; a non-null
// result carries the reference queryInterface added, which the caller must release.
template <class T>
T* queried(FUnknown* object) {
    void* result = nullptr;
    if (!object || object->queryInterface(T::iid, &result) != kResultOk) return nullptr;
    return static_cast<T*>(result);
}

// Checks the factory's texts, each class's three kinds of information against one another, the end
// of the class list, and that at least one audio class exists.
void factoryInformation(CheckContext& context) {
    IPluginFactory* factory = context.module().factory();
    PFactoryInfo info{};
    if (!context.expect(factory->getFactoryInfo(&info) == kResultOk, "getFactoryInfo failed")) return;
    // Each fixed-width field must hold a zero inside its width; otherwise reading it as a C string
    // would run past the field.
    context.expect(terminated(info.vendor, sizeof info.vendor) && terminated(info.url, sizeof info.url) &&
                       terminated(info.email, sizeof info.email),
                   "factory information has an unterminated text field");

    const int32 count = factory->countClasses();
    if (!context.expect(count > 0, "the factory offers no class")) return;
    // Both extended factory interfaces are optional, so each may be null here and the per-class
    // checks that use them are simply skipped; both are released at the end.
    auto* factory2 = queried<IPluginFactory2>(factory);
    auto* factory3 = queried<IPluginFactory3>(factory);
    std::set<std::string> classIds;
    int audioClasses = 0;
    for (int32 i = 0; i < count; ++i) {
        PClassInfo basic{};
        const std::string which = "class " + std::to_string(i);
        // A failed getClassInfo leaves `basic` zeroed, so comparing the other answers against it
        // would be meaningless; the class is skipped.
        if (!context.expect(factory->getClassInfo(i, &basic) == kResultOk, which + ": getClassInfo failed")) continue;
        context.expect(terminated(basic.category, sizeof basic.category) && terminated(basic.name, sizeof basic.name),
                       which + ": unterminated category or name");
        context.expect(basic.name[0] != 0, which + ": empty name");
        // The class id is taken as its full byte width, because ids may contain zero bytes that
        // would cut a C string short.
        context.expect(classIds.insert(std::string(basic.cid, sizeof basic.cid)).second,
                       which + ": class id used twice");
        const bool audio = std::strcmp(basic.category, kVstAudioEffectClass) == 0;
        audioClasses += audio ? 1 : 0;
        if (factory2) {
            PClassInfo2 second{};
            if (context.expect(factory2->getClassInfo2(i, &second) == kResultOk, which + ": getClassInfo2 failed")) {
                // The richer answer must describe the same class: same id bytes, name and category
                // as the basic one.
                context.expect(std::memcmp(second.cid, basic.cid, sizeof basic.cid) == 0 &&
                                   std::strcmp(second.name, basic.name) == 0 &&
                                   std::strcmp(second.category, basic.category) == 0,
                               which + ": getClassInfo2 disagrees with getClassInfo");
                context.expect(terminated(second.subCategories, sizeof second.subCategories) &&
                                   terminated(second.version, sizeof second.version) &&
                                   terminated(second.sdkVersion, sizeof second.sdkVersion),
                               which + ": unterminated text in getClassInfo2");
                // Only audio classes are required to have a sub-category, because that is what
                // sorts a plug-in into instrument or effect.
                if (audio) context.expect(second.subCategories[0] != 0, which + ": audio class without sub-categories");
            }
        }
        if (factory3) {
            PClassInfoW wide{};
            if (context.expect(factory3->getClassInfoUnicode(i, &wide) == kResultOk,
                               which + ": getClassInfoUnicode failed")) {
                // The wide name is turned into UTF-8 so that it can be compared with the narrow
                // name.
                context.expect(
                    std::memcmp(wide.cid, basic.cid, sizeof basic.cid) == 0 && host::toUtf8(wide.name) == basic.name,
                    which + ": getClassInfoUnicode disagrees with getClassInfo");
            }
        }
    }
    // Asking for index `count` probes the end of the list; a factory that answers here would let a
    // host read a class that does not exist.
    PClassInfo beyond{};
    context.expect(factory->getClassInfo(count, &beyond) != kResultOk,
                   "getClassInfo answers for an index past the end");
    context.expect(audioClasses > 0, "no class of category \"Audio Module Class\"");
    if (factory2) factory2->release();
    if (factory3) factory3->release();
    context.note(std::to_string(count) + (count == 1 ? " class" : " classes"));
}

void objectCreation(CheckContext& context) {
    IPluginFactory* factory = context.module().factory();
    PClassInfo info{};
    // The class index comes from the context; only the audio class is created below.
    factory->getClassInfo(context.audioClass(), &info);

    TUID unknownClass{};
    // A class id made of one repeated byte, which the check treats as unknown to the factory.
    std::memset(unknownClass, 0x5A, sizeof unknownClass);
    // The output pointer is preset to a non-null value, so a failing call that leaves it untouched
    // is caught rather than passing.
    void* object = reinterpret_cast<void*>(1);
    context.expect(factory->createInstance(unknownClass, IComponent::iid, &object) != kResultOk && object == nullptr,
                   "createInstance of an unknown class id did not fail with a null object");
    object = reinterpret_cast<void*>(1);
    TUID unknownInterface{};
    std::memset(unknownInterface, 0xA5, sizeof unknownInterface);
    // The real class id paired with an unknown interface id: creation must fail and clear the
    // output as well.
    context.expect(factory->createInstance(info.cid, unknownInterface, &object) != kResultOk && object == nullptr,
                   "createInstance for an unknown interface did not fail with a null object");

    object = nullptr;
    if (!context.expect(factory->createInstance(info.cid, IComponent::iid, &object) == kResultOk && object,
                        "createInstance of the audio class as IComponent failed"))
        return;
    auto* component = static_cast<IComponent*>(object);
    // The same object answers FUnknown through every interface, whatever is asked first.
    auto* processor = queried<IAudioProcessor>(component);
    // FUnknown is asked for through two different interfaces; one object must answer with the same
    // pointer both times, which is how hosts tell whether two interfaces belong to one object.
    auto* identityA = queried<FUnknown>(component);
    auto* identityB = processor ? queried<FUnknown>(processor) : nullptr;
    context.expect(processor != nullptr, "the component does not offer IAudioProcessor");
    // When there is no processor, identityB is null and only identityA is required to exist.
    context.expect(identityA && (!processor || identityA == identityB),
                   "FUnknown differs between interfaces of one object");
    void* none = reinterpret_cast<void*>(1);
    // Here the result must be exactly kNoInterface, not just any failure, and the output must be
    // cleared.
    context.expect(component->queryInterface(unknownInterface, &none) == kNoInterface && none == nullptr,
                   "queryInterface of an unknown interface did not answer kNoInterface with null");

    auto* host = new host::HostApplication();
    context.expect(component->initialize(host) == kResultOk, "initialize failed");
    // A component that is also its own edit controller answers IEditController; otherwise it must
    // name a separate controller class, checked next.
    auto* controller = queried<IEditController>(component);
    TUID controllerClass{};
    if (!controller)
        context.expect(component->getControllerClassId(controllerClass) == kResultOk,
                       "the component is no edit controller and names no controller class");
    context.expect(component->terminate() == kResultOk, "terminate failed");
    // Every successful query added a reference, so each held interface is released before the
    // component's own creation reference is released.
    for (FUnknown* held : std::initializer_list<FUnknown*>{controller, identityA, identityB, processor})
        if (held) held->release();
    component->release();
    host->release();
}

// Walks all four bus groups (audio or event, input or output), checks each bus's information, and
// probes one index past the end of each group.
void busInformation(CheckContext& context) {
    auto instance = context.newInstance();
    IComponent* component = instance->component();
    IAudioProcessor* processor = instance->processor();
    int buses = 0;
    for (MediaType type : {kAudio, kEvent}) {
        for (BusDirection direction : {kInput, kOutput}) {
            const int32 count = component->getBusCount(type, direction);
            const std::string kind =
                std::string(type == kAudio ? "audio " : "event ") + (direction == kInput ? "input" : "output");
            if (!context.expect(count >= 0, kind + " bus count is negative")) continue;
            // `buses` counts every bus index visited, including those whose information failed.
            for (int32 i = 0; i < count; ++i, ++buses) {
                BusInfo info{};
                const std::string which = kind + " bus " + std::to_string(i);
                if (!context.expect(component->getBusInfo(type, direction, i, info) == kResultOk,
                                    which + ": no information"))
                    continue;
                context.expect(info.mediaType == type && info.direction == direction,
                               which + ": type or direction wrong");
                context.expect(info.name[0] != 0, which + ": empty name");
                context.expect(info.channelCount >= 0, which + ": negative channel count");
                if (type == kAudio && processor) {
                    SpeakerArrangement arrangement = 0;
                    // For audio buses, the speaker arrangement the processor reports must hold
                    // exactly the channel count given in the bus information; a stereo
                    // arrangement, for example, must match channelCount 2.
                    if (context.expect(processor->getBusArrangement(direction, i, arrangement) == kResultOk,
                                       which + ": getBusArrangement failed"))
                        context.expect(SpeakerArr::getChannelCount(arrangement) == info.channelCount,
                                       which + ": arrangement and channel count disagree");
                }
            }
            BusInfo beyond{};
            context.expect(component->getBusInfo(type, direction, count, beyond) != kResultOk,
                           kind + ": information for a bus past the end");
            // Activating index `count` must fail just as reading its information does.
            context.expect(component->activateBus(type, direction, count, true) != kResultOk,
                           kind + ": activated a bus past the end");
        }
    }
    context.expect(component->getBusCount(kAudio, kOutput) > 0, "no audio output bus");
    if (processor) {
        context.expect(processor->canProcessSampleSize(kSample32) == kResultTrue, "32-bit samples refused");
        // The answers are not judged; the calls only have to return without harm.
        processor->getLatencySamples();
        processor->getTailSamples();
    }
    context.note(std::to_string(buses) + " buses");
}

}  // namespace

// The order of these pushes is the order in which the checks appear in the battery's list.
void addFactoryChecks(std::vector<Check>& checks) {
    checks.push_back({"factory.classes", 1, factoryInformation});
    checks.push_back({"factory.create-and-query", 1, objectCreation});
    checks.push_back({"component.buses", 1, busInformation});
}

}  // namespace cobalt::validation
