// The controller-side parameter objects the host sees: log, anti-log and volt/octave ranges with
// single-precision conversions, a read-only peak display, and the factory that picks one of them
// (or the SDK's range and list classes) for a core parameter.
#pragma once

#include <cstdint>

#include "pluginterfaces/base/ustring.h"
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "public.sdk/source/vst/vstparameters.h"

class PluginParameter;
class ParameterRegistry;

namespace Steinberg {
namespace Vst {

/// A plain range whose normalised <-> plain conversions follow a taper shape; shows the plain
/// value at the parameter's precision and parses a plain number. Base of the three range classes.
class TaperedRangeParameter : public Parameter {
public:
    /// Plain minimum.
    virtual ParamValue getMin() const { return minimumPlain; }
    /// Sets the plain minimum.
    virtual void setMin(ParamValue value) { minimumPlain = value; }
    /// Plain maximum.
    virtual ParamValue getMax() const { return maximumPlain; }
    /// Sets the plain maximum.
    virtual void setMax(ParamValue value) { maximumPlain = value; }

    /// The plain value of `normalized` printed at the precision; no units.
    void toString(ParamValue normalized, String128 text) const SMTG_OVERRIDE;
    /// Reads a plain number and answers its normalised value; false when the text is no finite number.
    bool fromString(const TChar* text, ParamValue& normalized) const SMTG_OVERRIDE;

    OBJ_METHODS(TaperedRangeParameter, Parameter)

protected:
    /// Fills the information record and the range; the concrete class sets the default.
    TaperedRangeParameter(const TChar* title, ParamID tag, const TChar* units, ParamValue minimum, ParamValue maximum,
                          int32 stepCount, int32 flags, UnitID unitID);
    /// Sets the default and current normalised value from a plain default.
    void setPlainDefault(ParamValue defaultPlain);

    ParamValue minimumPlain;
    ParamValue maximumPlain;
};

/// Log taper: rises fast at the start of its travel.
class LogParameter : public TaperedRangeParameter {
public:
    LogParameter(const TChar* title, ParamID tag, const TChar* units, ParamValue minimum, ParamValue maximum,
                 ParamValue defaultPlain, int32 stepCount = 0, int32 flags = ParameterInfo::kCanAutomate,
                 UnitID unitID = kRootUnitId);
    ParamValue toPlain(ParamValue normalized) const SMTG_OVERRIDE;  ///< float-step log shape
    ParamValue toNormalized(ParamValue plain) const SMTG_OVERRIDE;  ///< its inverse, 0..1
    OBJ_METHODS(LogParameter, TaperedRangeParameter)
};

/// Anti-log taper: starts slowly.
class AntiLogParameter : public TaperedRangeParameter {
public:
    AntiLogParameter(const TChar* title, ParamID tag, const TChar* units, ParamValue minimum, ParamValue maximum,
                     ParamValue defaultPlain, int32 stepCount = 0, int32 flags = ParameterInfo::kCanAutomate,
                     UnitID unitID = kRootUnitId);
    ParamValue toPlain(ParamValue normalized) const SMTG_OVERRIDE;  ///< float-step anti-log shape
    ParamValue toNormalized(ParamValue plain) const SMTG_OVERRIDE;  ///< its inverse, 0..1
    OBJ_METHODS(AntiLogParameter, TaperedRangeParameter)
};

/// Volt/octave taper: equal travel per doubling of the plain value.
class VoltOctaveParameter : public TaperedRangeParameter {
public:
    VoltOctaveParameter(const TChar* title, ParamID tag, const TChar* units, ParamValue minimum, ParamValue maximum,
                        ParamValue defaultPlain, int32 stepCount = 0, int32 flags = ParameterInfo::kCanAutomate,
                        UnitID unitID = kRootUnitId);
    ParamValue toPlain(ParamValue normalized) const SMTG_OVERRIDE;  ///< float-step exponential
    ParamValue toNormalized(ParamValue plain) const SMTG_OVERRIDE;  ///< its inverse, limited to 0..1
    OBJ_METHODS(VoltOctaveParameter, TaperedRangeParameter)
};

/// Read-only level display: the normalised value as "%.3f", or "-∞" at (near) zero.
class PeakParameter : public Parameter {
public:
    /// Default normalised 0.5, current value 1.0.
    PeakParameter(int32 flags, ParamID tag, const TChar* title);
    void toString(ParamValue normalized, String128 text) const SMTG_OVERRIDE;        ///< "0.500", "-∞"
    bool fromString(const TChar* text, ParamValue& normalized) const SMTG_OVERRIDE;  ///< always false
    OBJ_METHODS(PeakParameter, Parameter)
};

/// The host parameter object for a core parameter: PeakParameter for meters and display-only
/// values, StringListParameter for lists, otherwise the class of its taper (RangeParameter for
/// linear), with the core parameter's title, id, units, range, default and precision; automatable,
/// unless flagged not automatable, or read-only for an output (flagOutput). The caller owns the new
/// object (reference count 1).
Parameter* createHostParameter(const PluginParameter& parameter);

// ---- host objects that offer the presets ---------------------------------------------------------

/// "MyPresets" (controlID::PROGRAM_CHANGE): a program-change list parameter (kIsProgramChange, unit 0, no units) with
/// one entry per preset name in preset order; null when the registry has no presets. Caller owns.
StringListParameter* createPresetChangeParameter(const ParameterRegistry& registry);
/// The program list "Factory Presets" (controlID::PRESET_NAME, unit 0), one program per preset name; null
/// when the registry has no presets. Caller owns.
ProgramList* createFactoryProgramList(const ParameterRegistry& registry);
/// The root unit "Root" (id 0, parent -1) that names the program list "Factory Presets"
/// (controlID::PRESET_NAME) as its program list. Caller owns.
Unit* createRootUnit();

}  // namespace Vst
}  // namespace Steinberg
