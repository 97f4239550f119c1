// Parameter information, conversions and texts; units and program lists; MIDI mapping.
#include "host/validation/CheckSupport.h"
#include "host/validation/Checks.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace cobalt::validation {
namespace {

// Answers interface T from the controller if it has it, else from the component, so that plug-ins
// whose component also holds the controller's interfaces are covered; the caller releases the
// result.
template <class T>
T* controllerInterface(host::PluginInstance& instance) {
    void* result = nullptr;
    for (FUnknown* object : std::initializer_list<FUnknown*>{instance.controller(), instance.component()})
        if (object && object->queryInterface(T::iid, &result) == kResultOk && result) return static_cast<T*>(result);
    return nullptr;
}

/// Normalised values worth visiting: every step of a stepped parameter (up to 200 of them), else a
/// grid of 17 points and a few random ones.
std::vector<double> probeValues(CheckContext& context, const ParameterInfo& info) {
    // With stepCount 401, stride is 2 and steps run 0, 2, …, 400; the last step is missed, and the
    // 1.0 pushed afterwards covers it.
    std::vector<double> values;
    if (info.stepCount > 0) {
        // Integer division keeps the visit count near 200: stepCount 1000 gives stride 5 and 201
        // steps; anything under 400 gives stride 1.
        const int32 stride = std::max<int32>(1, info.stepCount / 200);
        for (int32 step = 0; step <= info.stepCount; step += stride)
            values.push_back(static_cast<double>(step) / info.stepCount);
        // When the last step was already visited, 1.0 appears twice; the callers do not mind the
        // repeat.
        values.push_back(1.0);
        return values;
    }
    for (int i = 0; i <= 16; ++i) values.push_back(i / 16.0);
    // The random points reach values between the grid lines, drawn from the context's generator.
    for (int i = 0; i < 8; ++i) values.push_back(context.uniform());
    return values;
}

// Converts a fixed 128-character field to UTF-8 for messages and comparisons.
std::string text(const String128 value) { return host::toUtf8(value); }

bool terminated128(const String128 value) {
    // The field is terminated only if a zero occurs within its 128 characters.
    return std::find(value, value + 128, static_cast<TChar>(0)) != value + 128;
}

// Checks each parameter's information for unique ids, terminated texts, a default and current
// value in 0..1 and consistent flags, then probes indices just outside the list.
void parameterInformation(CheckContext& context) {
    auto instance = context.newInstance();
    IEditController* controller = instance->controller();
    if (!controller) {
        context.skip("the plug-in has no edit controller");
        return;
    }
    const int32 count = controller->getParameterCount();
    std::set<ParamID> ids;
    int bypassCount = 0;
    int programChangeCount = 0;
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (!context.expect(controller->getParameterInfo(i, info) == kResultOk,
                            "getParameterInfo(" + std::to_string(i) + ") failed"))
            continue;
        const std::string which = "parameter " + describe(info);
        context.expect(ids.insert(info.id).second, which + ": id used twice");
        // A title must be terminated and non-empty; the short title and units may be empty but
        // must be terminated.
        context.expect(terminated128(info.title) && info.title[0] != 0, which + ": empty or unterminated title");
        context.expect(terminated128(info.shortTitle) && terminated128(info.units), which + ": unterminated text");
        context.expect(std::isfinite(info.defaultNormalizedValue) && info.defaultNormalizedValue >= 0.0 &&
                           info.defaultNormalizedValue <= 1.0,
                       which + ": default " + number(info.defaultNormalizedValue) + " outside 0..1");
        context.expect(info.stepCount >= 0, which + ": negative step count");
        // A list parameter needs at least one step, that is, at least two entries.
        if (info.flags & ParameterInfo::kIsList) context.expect(info.stepCount > 0, which + ": a list without steps");
        if (info.flags & ParameterInfo::kIsReadOnly)
            context.expect((info.flags & ParameterInfo::kCanAutomate) == 0, which + ": read-only yet automatable");
        bypassCount += (info.flags & ParameterInfo::kIsBypass) ? 1 : 0;
        programChangeCount += (info.flags & ParameterInfo::kIsProgramChange) ? 1 : 0;
        const double current = controller->getParamNormalized(info.id);
        context.expect(std::isfinite(current) && current >= 0.0 && current <= 1.0,
                       which + ": value " + number(current) + " outside 0..1");
    }
    ParameterInfo beyond{};
    context.expect(controller->getParameterInfo(count, beyond) != kResultOk,
                   "information for a parameter past the end");
    // Index -1 probes the lower end, as index `count` probes the upper end.
    context.expect(controller->getParameterInfo(-1, beyond) != kResultOk, "information for parameter index -1");
    // More than one bypass or program-change parameter is a failure; none is allowed.
    context.expect(bypassCount <= 1, std::to_string(bypassCount) + " bypass parameters");
    context.expect(programChangeCount <= 1, std::to_string(programChangeCount) + " program-change parameters");
    context.note(std::to_string(count) + " parameters");
}

// Converts each probe value to plain and back, requiring finite results, a return to the same
// point within a tolerance, and plain values that move in one direction only as the normalised
// value rises.
void plainNormalizedRoundTrips(CheckContext& context) {
    auto instance = context.newInstance();
    IEditController* controller = instance->controller();
    if (!controller) {
        context.skip("the plug-in has no edit controller");
        return;
    }
    int conversions = 0;
    for (const ParameterInfo& info : instance->parameterInfos()) {
        const std::string which = "parameter " + describe(info);
        // A list (or program change) of one entry has no steps, yet only one value: 0.
        const bool single =
            info.stepCount == 0 && (info.flags & (ParameterInfo::kIsList | ParameterInfo::kIsProgramChange)) != 0;
        std::vector<double> values = single ? std::vector<double>{0.0} : probeValues(context, info);
        // Sorting is what makes the monotonic check below valid: the random probes arrive in any
        // order.
        std::sort(values.begin(), values.end());
        int direction = 0;
        // NaN as the starting point makes the first value skip the direction check.
        double previous = std::numeric_limits<double>::quiet_NaN();
        for (double value : values) {
            const double plain = controller->normalizedParamToPlain(info.id, value);
            if (!context.expect(std::isfinite(plain),
                                which + ": plain value of " + number(value) + " is " + number(plain)))
                break;
            const double back = controller->plainParamToNormalized(info.id, plain);
            // Conversions may run in single precision; a stepped value must land on its own step.
            const double tolerance = info.stepCount > 0 ? 0.5 / info.stepCount : 1e-4;
            if (!context.expect(
                    std::isfinite(back) && std::fabs(back - value) <= tolerance,
                    which + ": normalised " + number(value) + " -> plain " + number(plain) + " -> " + number(back)))
                break;
            // Equal plain values are allowed, so flat stretches pass; the first change sets the
            // direction, and every later change must go the same way.
            if (std::isfinite(previous) && plain != previous) {
                const int step = plain > previous ? 1 : -1;
                if (!context.expect(direction == 0 || step == direction, which + ": plain values are not monotonic"))
                    break;
                direction = step;
            }
            previous = plain;
            ++conversions;
        }
    }
    context.note(std::to_string(conversions) + " round trips");
}

// For each probe value, the displayed text must exist; for writable parameters it must also parse
// back to a value in 0..1 that displays as the same text.
void valueTextRoundTrips(CheckContext& context) {
    auto instance = context.newInstance();
    IEditController* controller = instance->controller();
    if (!controller) {
        context.skip("the plug-in has no edit controller");
        return;
    }
    int trips = 0;
    for (const ParameterInfo& info : instance->parameterInfos()) {
        const std::string which = "parameter " + describe(info);
        for (double value : probeValues(context, info)) {
            String128 shown{};
            if (!context.expect(controller->getParamStringByValue(info.id, value, shown) == kResultOk,
                                which + ": no text for " + number(value)))
                break;
            if (!context.expect(terminated128(shown) && shown[0] != 0, which + ": empty text for " + number(value)))
                break;
            // Only parameters that isWritable accepts go on to the typed-back part; the others
            // have passed the display check above.
            if (!isWritable(info)) continue;
            // What is shown, typed back in, shows the same: the round trip holds to the display precision.
            String128 typed{};
            // The parse call takes a non-const string, so it gets a copy and `shown` stays intact
            // for the comparison.
            std::copy(shown, shown + 128, typed);
            // Preset to -1 so that a success answer that never writes the value fails the range
            // check.
            double parsed = -1.0;
            if (!context.expect(controller->getParamValueByString(info.id, typed, parsed) == kResultOk,
                                which + ": its own text '" + text(shown) + "' is not accepted"))
                break;
            if (!context.expect(std::isfinite(parsed) && parsed >= 0.0 && parsed <= 1.0,
                                which + ": '" + text(shown) + "' parses to " + number(parsed)))
                break;
            String128 again{};
            controller->getParamStringByValue(info.id, parsed, again);
            // The texts are compared rather than the values, so rounding that stays within display
            // precision passes: "0.50" parsed to 0.5004 still reads back as "0.50".
            if (!context.expect(text(again) == text(shown), which + ": '" + text(shown) + "' reads back as '" +
                                                                text(again) + "' (" + number(value) + " -> " +
                                                                number(parsed) + ")"))
                break;
            ++trips;
        }
    }
    context.note(std::to_string(trips) + " round trips");
}

// Feeds out-of-range values and malformed texts to every parameter and to one unknown id; the
// calls must return without harm, and any success answer must still give terminated text or a
// value in 0..1.
void valueTextRobustness(CheckContext& context) {
    auto instance = context.newInstance();
    IEditController* controller = instance->controller();
    if (!controller) {
        context.skip("the plug-in has no edit controller");
        return;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // The two long entries are 127 characters each, so after copying into a zeroed 128-character
    // field the last character remains the terminator.
    const std::vector<std::u16string> odd = {u"",
                                             u" ",
                                             u"abc",
                                             u"nan",
                                             u"NaN",
                                             u"inf",
                                             u"-inf",
                                             u"1e309",
                                             u"-1e309",
                                             u"1e-320",
                                             u"0x1p3",
                                             u"--1",
                                             u"1,5",
                                             u"\u00e9",
                                             u"\uff11\uff12",
                                             u"\U0001F3B8",
                                             std::u16string(127, u'9'),
                                             u"-" + std::u16string(126, u'0')};
    std::vector<ParameterInfo> parameters = instance->parameterInfos();
    ParameterInfo unknown{};
    // The unknown id starts high and moves up until no real parameter uses it, so it is known to
    // be absent.
    unknown.id = 0x7FFFFFF0;
    while (
        std::any_of(parameters.begin(), parameters.end(), [&](const ParameterInfo& p) { return p.id == unknown.id; }))
        ++unknown.id;
    parameters.push_back(unknown);
    for (const ParameterInfo& info : parameters) {
        const std::string which = info.id == unknown.id ? "an unknown parameter id" : "parameter " + describe(info);
        // Only success answers are judged; refusing any of these values is acceptable.
        for (double value : {nan, infinity, -infinity, -1.0, 2.0, 1e300}) {
            String128 shown{};
            if (controller->getParamStringByValue(info.id, value, shown) == kResultOk)
                context.expect(terminated128(shown), which + ": unterminated text for " + number(value));
            // The plain value is discarded; the conversion only has to return without harm.
            const double plain = controller->normalizedParamToPlain(info.id, value);
            (void)plain;
        }
        for (const std::u16string& entry : odd) {
            String128 typed{};
            std::copy(entry.begin(), entry.end(), typed);
            // A success answer that leaves `parsed` untouched keeps 0.5 and passes, since only the
            // values the plug-in writes are judged.
            double parsed = 0.5;
            if (controller->getParamValueByString(info.id, typed, parsed) == kResultOk)
                context.expect(
                    std::isfinite(parsed) && parsed >= 0.0 && parsed <= 1.0,
                    which + ": text of " + std::to_string(entry.size()) + " characters parses to " + number(parsed));
        }
        if (info.id == unknown.id) {
            // Reading the unknown id only has to return; writing it must be refused.
            controller->getParamNormalized(info.id);
            context.expect(controller->setParamNormalized(info.id, 0.5) != kResultOk,
                           "setParamNormalized accepts an unknown parameter id");
        }
    }
    // Run last, after all the odd inputs: the helper answers an empty string when the controller's
    // values are still usable and a description otherwise, which also becomes the failure message.
    context.expect(unusableControllerValue(controller, instance->parameterInfos()).empty(),
                   unusableControllerValue(controller, instance->parameterInfos()));
}

// Checks unit and program-list information for unique ids, existing parents and units, names for
// every program, and the end of each list; a plug-in without IUnitInfo only gets a note.
void unitsAndProgramLists(CheckContext& context) {
    auto instance = context.newInstance();
    auto* units = controllerInterface<IUnitInfo>(*instance);
    if (!units) {
        context.note("no unit information");
        return;
    }
    std::map<UnitID, UnitInfo> unitById;
    const int32 unitCount = units->getUnitCount();
    for (int32 i = 0; i < unitCount; ++i) {
        UnitInfo info{};
        if (!context.expect(units->getUnitInfo(i, info) == kResultOk, "getUnitInfo(" + std::to_string(i) + ") failed"))
            continue;
        context.expect(unitById.emplace(info.id, info).second, "unit id " + std::to_string(info.id) + " used twice");
        context.expect(terminated128(info.name), "unit " + std::to_string(info.id) + ": unterminated name");
    }
    UnitInfo beyond{};
    context.expect(units->getUnitInfo(unitCount, beyond) != kResultOk, "information for a unit past the end");
    // With any units at all, the root unit must be among them; its parent is not checked, since it
    // has none.
    context.expect(unitCount == 0 || unitById.count(kRootUnitId) == 1, "no root unit");
    for (const auto& [id, info] : unitById)
        if (id != kRootUnitId)
            context.expect(
                unitById.count(info.parentUnitId) == 1,
                "unit " + std::to_string(id) + ": parent " + std::to_string(info.parentUnitId) + " does not exist");
    // When units are declared, every parameter must belong to one of them; with no units, any unit
    // id passes.
    for (const ParameterInfo& parameter : instance->parameterInfos())
        context.expect(
            unitCount == 0 || unitById.count(parameter.unitId) == 1,
            "parameter " + describe(parameter) + ": unit " + std::to_string(parameter.unitId) + " does not exist");

    std::set<ProgramListID> listIds;
    int programs = 0;
    const int32 listCount = units->getProgramListCount();
    for (int32 i = 0; i < listCount; ++i) {
        ProgramListInfo list{};
        if (!context.expect(units->getProgramListInfo(i, list) == kResultOk,
                            "getProgramListInfo(" + std::to_string(i) + ") failed"))
            continue;
        const std::string which = "program list " + std::to_string(list.id);
        context.expect(listIds.insert(list.id).second, which + ": id used twice");
        context.expect(list.programCount >= 0, which + ": negative program count");
        for (int32 p = 0; p < list.programCount; ++p, ++programs) {
            String128 name{};
            context.expect(units->getProgramName(list.id, p, name) == kResultOk && terminated128(name) && name[0] != 0,
                           which + ": program " + std::to_string(p) + " has no name");
        }
        String128 name{};
        // Program index `programCount` probes one past the end of this list.
        context.expect(units->getProgramName(list.id, list.programCount, name) != kResultOk,
                       which + ": a name for a program past the end");
        // The answers to these calls are not judged; they only have to return without harm.
        units->hasProgramPitchNames(list.id, 0);
    }
    ProgramListInfo beyondList{};
    context.expect(units->getProgramListInfo(listCount, beyondList) != kResultOk,
                   "information for a program list past the end");
    // A unit that names an unlisted program list is only a warning note, not a failure.
    for (const auto& [id, info] : unitById)
        if (info.programListId != kNoProgramListId && listIds.count(info.programListId) == 0)
            context.note("warning: unit " + std::to_string(id) + " names program list " +
                         std::to_string(info.programListId) + ", which is not listed");
    units->getSelectedUnit();
    // Releases the reference that controllerInterface's queryInterface added.
    units->release();
    context.note(std::to_string(unitCount) + " units, " + std::to_string(listCount) + " program lists, " +
                 std::to_string(programs) + " programs");
}

// Asks for a controller assignment at every bus, channel and controller number, including one bus
// past the event inputs and one number beyond each end of the controller range; any answer outside
// the real ranges fails.
void midiMapping(CheckContext& context) {
    auto instance = context.newInstance();
    auto* mapping = controllerInterface<IMidiMapping>(*instance);
    if (!mapping) {
        context.note("no MIDI mapping");
        return;
    }
    std::set<ParamID> ids;
    for (const ParameterInfo& info : instance->parameterInfos()) ids.insert(info.id);
    const int32 eventBuses = instance->component()->getBusCount(kEvent, kInput);
    int mapped = 0;
    // `bus <= eventBuses` deliberately includes one bus that does not exist; with no event inputs,
    // bus 0 is still asked.
    for (int32 bus = 0; bus <= eventBuses; ++bus) {
        for (int16 channel = 0; channel < 16; ++channel) {
            // Number -1 and kCountCtrlNumber lie just outside the valid range on each side; an
            // assignment for either fails below.
            for (int32 controllerNumber = -1; controllerNumber <= kCountCtrlNumber; ++controllerNumber) {
                ParamID id = 0;
                // Only a kResultTrue answer counts as an assignment; any other answer is skipped.
                const bool answered = mapping->getMidiControllerAssignment(
                                          bus, channel, static_cast<CtrlNumber>(controllerNumber), id) == kResultTrue;
                if (!answered) continue;
                const std::string which = "bus " + std::to_string(bus) + ", channel " + std::to_string(channel) +
                                          ", controller " + std::to_string(controllerNumber);
                context.expect(bus < eventBuses, which + ": mapped on an event bus that does not exist");
                context.expect(controllerNumber >= 0 && controllerNumber < kCountCtrlNumber,
                               which + ": mapped a controller number that does not exist");
                // A mapped id must belong to a parameter from the controller's own list.
                context.expect(ids.count(id) == 1,
                               which + ": mapped to parameter " + std::to_string(id) + ", which does not exist");
                ++mapped;
            }
        }
    }
    mapping->release();
    context.note(std::to_string(mapped) + " assignments");
}

}  // namespace

// The order of these pushes is the order in which the checks appear in the battery's list.
void addParameterChecks(std::vector<Check>& checks) {
    checks.push_back({"parameters.information", 1, parameterInformation});
    checks.push_back({"parameters.plain-normalised", 1, plainNormalizedRoundTrips});
    checks.push_back({"parameters.text-round-trip", 1, valueTextRoundTrips});
    checks.push_back({"parameters.text-robustness", 1, valueTextRobustness});
    checks.push_back({"units.programs", 1, unitsAndProgramLists});
    checks.push_back({"midi.mapping", 1, midiMapping});
}

}  // namespace cobalt::validation
