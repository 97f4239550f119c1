/*
 * Turns core parameters into the SDK parameter objects the host sees, and builds the host objects
 * that list the registry's presets. TaperedRangeParameter keeps the plain range and converts text,
 * while each subclass supplies toPlain and toNormalized from the tapers functions.
 * createHostParameter picks a class by kind first, then by taper. The program-change parameter and
 * the program list both follow the registry's preset order, so entry i means preset i. The root
 * unit refers to the program list through the shared controlID::PRESET_NAME id.
 */
#include "parameters/HostParameters.h"

#include <cmath>
#include <cstdio>

#include "parameters/ControlIds.h"
#include "parameters/ParameterRegistry.h"
#include "parameters/PluginParameter.h"
#include "parameters/Tapers.h"

namespace Steinberg {
namespace Vst {

// ---- TaperedRangeParameter -------------------------------------------------------------------------

TaperedRangeParameter::TaperedRangeParameter(const TChar* title, ParamID tag, const TChar* units, ParamValue minimum,
                                             ParamValue maximum, int32 stepCount, int32 flags, UnitID unitID)
    : Parameter(title, tag, units, 0.0, stepCount, flags, unitID), minimumPlain(minimum), maximumPlain(maximum) {}

// Writes both the info default and the current value, so the host's reset position and starting
// position agree.
void TaperedRangeParameter::setPlainDefault(ParamValue defaultPlain) {
    info.defaultNormalizedValue = valueNormalized = toNormalized(defaultPlain);
}

void TaperedRangeParameter::toString(ParamValue normalized, String128 text) const {
    UString wrapper(text, str16BufferSize(String128));
    // If printing fails the text is left empty. precision is the value that createHostParameter
    // sets through setPrecision.
    if (!wrapper.printFloat(toPlain(normalized), precision)) text[0] = 0;
}

bool TaperedRangeParameter::fromString(const TChar* text, ParamValue& normalized) const {
    // UString wraps a mutable buffer, so the const text is cast to allow the scan.
    UString wrapper(const_cast<TChar*>(text), tstrlen(text));
    ParamValue plain = 0.0;
    // "nan" and "inf" scan as numbers, but no position of the control corresponds to them.
    if (!wrapper.scanFloat(plain) || !std::isfinite(plain)) return false;
    normalized = toNormalized(plain);
    return true;
}

// ---- the three range classes -------------------------------------------------------------------
// Each constructor sets its default itself: inside the base constructor toNormalized would not
// yet dispatch to the concrete class.

LogParameter::LogParameter(const TChar* title, ParamID tag, const TChar* units, ParamValue minimum, ParamValue maximum,
                           ParamValue defaultPlain, int32 stepCount, int32 flags, UnitID unitID)
    : TaperedRangeParameter(title, tag, units, minimum, maximum, stepCount, flags, unitID) {
    setPlainDefault(defaultPlain);
}

ParamValue LogParameter::toPlain(ParamValue normalized) const {
    // getMin and getMax are the virtual accessors over minimumPlain and maximumPlain, so setMin
    // and setMax change later conversions.
    return tapers::logToPlainSingle(normalized, getMin(), getMax());
}

ParamValue LogParameter::toNormalized(ParamValue plain) const {
    return tapers::logToNormalizedSingle(plain, getMin(), getMax());
}

AntiLogParameter::AntiLogParameter(const TChar* title, ParamID tag, const TChar* units, ParamValue minimum,
                                   ParamValue maximum, ParamValue defaultPlain, int32 stepCount, int32 flags,
                                   UnitID unitID)
    : TaperedRangeParameter(title, tag, units, minimum, maximum, stepCount, flags, unitID) {
    setPlainDefault(defaultPlain);
}

ParamValue AntiLogParameter::toPlain(ParamValue normalized) const {
    return tapers::antiLogToPlainSingle(normalized, getMin(), getMax());
}

ParamValue AntiLogParameter::toNormalized(ParamValue plain) const {
    return tapers::antiLogToNormalizedSingle(plain, getMin(), getMax());
}

VoltOctaveParameter::VoltOctaveParameter(const TChar* title, ParamID tag, const TChar* units, ParamValue minimum,
                                         ParamValue maximum, ParamValue defaultPlain, int32 stepCount, int32 flags,
                                         UnitID unitID)
    : TaperedRangeParameter(title, tag, units, minimum, maximum, stepCount, flags, unitID) {
    setPlainDefault(defaultPlain);
}

ParamValue VoltOctaveParameter::toPlain(ParamValue normalized) const {
    return tapers::voltOctaveToPlainSingle(normalized, getMin(), getMax());
}

ParamValue VoltOctaveParameter::toNormalized(ParamValue plain) const {
    return tapers::voltOctaveToNormalizedSingle(plain, getMin(), getMax());
}

// ---- PeakParameter ---------------------------------------------------------------------------------

PeakParameter::PeakParameter(int32 flags, ParamID tag, const TChar* title)
    : Parameter(title, tag, nullptr, 0.5, 0, flags, kRootUnitId) {
    // The base constructor records 0.5 as the default, and the current value is then forced to
    // 1.0; createHostParameter lowers it to 0.0.
    valueNormalized = 1.0;
}

void PeakParameter::toString(ParamValue normalized, String128 text) const {
    // Values at or below 0.0001, negatives included, show minus infinity: 0.00005 shows that,
    // while 0.25 prints as 0.250.
    if (normalized > 0.0001) {
        char digits[64];
        std::snprintf(digits, sizeof digits, "%.3f", normalized);
        UString(text, str16BufferSize(String128)).fromAscii(digits);
        return;
    }
    // "-" followed by U+221E INFINITY ("-\xE2\x88\x9E" in UTF-8).
    text[0] = u'-';
    text[1] = u'\u221E';
    text[2] = 0;
}

// Typed text is never accepted, which matches the read-only flag this class is built with.
bool PeakParameter::fromString(const TChar*, ParamValue&) const { return false; }

// ---- factory -----------------------------------------------------------------------------------

Parameter* createHostParameter(const PluginParameter& core) {
    const UString128 title(core.getName().c_str());
    const UString128 units(core.getUnits().c_str());
    const ParamID id = core.getControlID();
    const ParameterKind kind = core.getKind();

    if (kind == kindMeter || kind == kindDisplayOnly) {
        auto* peak = new PeakParameter(ParameterInfo::kIsReadOnly, id, title);
        // Starts a new meter at 0, so it shows minus infinity instead of the constructor's 1.0.
        peak->setNormalized(0.0);
        return peak;
    }

    // Extension rows may be fixed (not automatable) or read-only outputs the processor writes.
    int32 flags = ParameterInfo::kCanAutomate;
    if ((core.getFlags() & flagNotAutomatable) != 0) flags = 0;
    // This test comes after the automation test and replaces the flags, so an output is read-only
    // and never automatable, whatever its other flags say.
    if (core.isOutput()) flags = ParameterInfo::kIsReadOnly;

    if (kind == kindStringList) {
        auto* list = new StringListParameter(title, id, nullptr, flags | ParameterInfo::kIsList, kRootUnitId);
        for (const std::string& entry : core.getListEntries()) list->appendString(UString128(entry.c_str()));
        // The host starts from, shows and resets to the core's default entry, not the first one.
        const ParamValue defaultNormalized = list->toNormalized(core.getDefault());
        list->getInfo().defaultNormalizedValue = defaultNormalized;
        list->setNormalized(defaultNormalized);
        return list;
    }

    const ParamValue minimum = core.getMin();
    const ParamValue maximum = core.getMax();
    const ParamValue defaultPlain = core.getDefault();
    Parameter* range = nullptr;
    // Any taper other than the three named ones, linear included, falls to the plain
    // RangeParameter.
    switch (core.getTaper()) {
        case logTaper:
            // A step count of 0 makes the control continuous, and the unit defaults to the root
            // unit.
            range = new LogParameter(title, id, units, minimum, maximum, defaultPlain, 0, flags);
            break;
        case antiLogTaper:
            range = new AntiLogParameter(title, id, units, minimum, maximum, defaultPlain, 0, flags);
            break;
        case voltOctaveTaper:
            range = new VoltOctaveParameter(title, id, units, minimum, maximum, defaultPlain, 0, flags);
            break;
        default:
            range = new RangeParameter(title, id, units, minimum, maximum, defaultPlain, 0, flags, kRootUnitId);
            break;
    }
    // Integer controls show no decimals, whatever precision the core parameter reports.
    range->setPrecision(kind == kindInt ? 0 : static_cast<int32>(core.getPrecision()));
    return range;
}

// ---- presets -------------------------------------------------------------------------------------

StringListParameter* createPresetChangeParameter(const ParameterRegistry& registry) {
    // Returns null when there are no presets, so the caller has nothing to register.
    if (registry.getPresetCount() == 0) return nullptr;
    // Only kIsProgramChange is set, so the host cannot automate this parameter. Entries are
    // appended in registry order, so entry i selects preset i.
    auto* parameter = new StringListParameter(UString128("MyPresets"), controlID::PROGRAM_CHANGE, nullptr,
                                              ParameterInfo::kIsProgramChange, kRootUnitId);
    for (uint32_t i = 0; i < registry.getPresetCount(); ++i)
        parameter->appendString(UString128(registry.getPresetName(i).c_str()));
    return parameter;
}

ProgramList* createFactoryProgramList(const ParameterRegistry& registry) {
    if (registry.getPresetCount() == 0) return nullptr;
    auto* list =
        new ProgramList(UString128("Factory Presets"), static_cast<ProgramListID>(controlID::PRESET_NAME), kRootUnitId);
    for (uint32_t i = 0; i < registry.getPresetCount(); ++i)
        list->addProgram(UString128(registry.getPresetName(i).c_str()));
    return list;
}

Unit* createRootUnit() {
    // The unit names the program list it holds, so hosts that find programs through units see them.
    return new Unit(UString128("Root"), kRootUnitId, kNoParentUnitId,
                    static_cast<ProgramListID>(controlID::PRESET_NAME));
}

}  // namespace Vst
}  // namespace Steinberg
