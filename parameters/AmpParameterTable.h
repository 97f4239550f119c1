// The amplifier's parameter table: the bound core members and the declaration rows, with what the
// core does with each control, all expanded from the one row list in AmpParameterTable.def.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "parameters/ControlIds.h"
#include "parameters/ExtensionPages.h"
#include "parameters/PluginParameter.h"

class ParameterRegistry;

// ---- list entries shared by several rows -------------------------------------------------------

/// The on/off switches.
inline constexpr char onOffEntries[] = "SWITCH OFF,SWITCH ON";
/// The editor pages, selected by VIEW: the original twelve, then the extensions' pages.
inline constexpr char viewPageEntries[] =
    "MainL,MainR,Stage1L,Stage1R,Stage2L,Stage2R,PowerAmpL,PowerAmpR,OutFL,OutFR,Options,About" COBALT_EXTENSION_PAGES;
/// The cabinet models of ToneL and ToneR, in the order of the impulse library.
inline constexpr char cabinetModelEntries[] =
    "AB3525,AB9525,ABUL,BD2C2540,BD2O2540,BR60,BR70,ABAK9540,AB9540,ABAK3525,ABR,BYCR,BYCSM,"
    "BYSSM,CC9540,CD9540,CV9525,DL29525,GRD2540,IB3525,IB9525,IB95400,IB95550,M9525,BB35254,"
    "BB352555,BB9540,MCLN2540,DL9540,BEF9540,ME9540,TW9540,OPAC9540,PNCL,PR9540,PRH9540,RAD2540,"
    "SSS1,SSS2,SS29525,V9525";
/// The editor window sizes of Scale GUI.
inline constexpr char scaleSizeEntries[] = "Tiny,Small,Medium,Normal,Large,Giant";

// ---- bound core members ------------------------------------------------------------------------

/// The core members the controls drive: `m_d<name>` (double) for continuous controls and
/// `m_u<name>` (entry index) for lists. Written whole by the audio thread and the editor thread.
///
/// Threads: the audio thread writes them at a block's points and in the bound-variable refresh
/// (before a block, when values were stored since the last one) and reads them in cooking and in
/// every frame; reset writes them all while processing is stopped; the user-interface thread writes
/// one at a time when the editor moves a control (editorChangedParameter). Each is a lock-free
/// atomic word (64-bit double, 32-bit int; PluginParameter.h asserts both are always lock-free),
/// stored and loaded whole, so a reader never sees a torn value. Cooking reads the variables of one
/// group when it runs, on the audio thread only, so filter coefficients and stage settings are never
/// written from two threads; a group cooked with one variable new and another still old is the
/// state a refresh between two host changes gives anyway, and the next refresh cooks again.
struct AmpControls {
#define AMP_DOUBLE(name, ...) std::atomic<double> m_d##name{0.0};
#define AMP_LIST(name, ...) std::atomic<int32_t> m_u##name{0};
#define AMP_UNBOUND_LIST(...)
#include "parameters/AmpParameterTable.def"
#undef AMP_DOUBLE
#undef AMP_LIST
#undef AMP_UNBOUND_LIST
};

// ---- declaration rows ------------------------------------------------------------------------------

/// Attribute id every bound control receives.
inline constexpr uint32_t ampAttributeID = 6;
/// Attribute values: continuous controls and the two output-filter switches.
inline constexpr uint32_t ampAttributeContinuous = 0x80000000u;
/// Attribute values: the other on/off switches.
inline constexpr uint32_t ampAttributeOnOff = 0x40000001u;
/// Attribute values: the named lists.
inline constexpr uint32_t ampAttributeNamedList = 0x30000000u;

/// Number of entries in a ","-separated list text (a trailing "," adds an empty entry).
constexpr int listEntryCount(const char* entries) {
    int count = 1;
    for (const char* c = entries; *c != '\0'; ++c)
        if (*c == ',') ++count;
    return count;
}

/// Index of the entry equal to `entry` in a ","-separated list text, -1 when none is.
constexpr int listEntryIndex(const char* entries, const char* entry) {
    int index = 0;
    const char* start = entries;
    for (;;) {
        const char* c = start;
        const char* e = entry;
        while (*c != ',' && *c != '\0' && *e != '\0' && *c == *e) {
            ++c;
            ++e;
        }
        if (*e == '\0' && (*c == ',' || *c == '\0')) return index;
        while (*c != ',' && *c != '\0') ++c;
        if (*c == '\0') return -1;
        start = c + 1;
        ++index;
    }
}

// ---- what the core does with a control -----------------------------------------------------------

/// The cooking group of a control: what the core re-designs when it moves.
enum class CookGroup : uint8_t {
    none,           ///< read by every frame, or by nothing: not cooked, not written by the editor
    toneStack,      ///< the mid/bass and treble filters of a side
    gainFilter,     ///< the gain filter of a side
    guitarType,     ///< every voicing filter of both sides
    stage,          ///< one tube stage of a side
    dirt,           ///< the input and output scales of a side
    powerPush,      ///< the power output scale of a side
    outputFilters,  ///< the output filter section of a side
    cabinet,        ///< the impulses of both sides in every cabinet engine
    cabinetLevel,   ///< read by every frame; cooking answers for it with nothing to do
    page,           ///< the editor's page: the editor writes it, nothing cooks it
};

/// The amplifier side a control belongs to.
enum class AmpSideOf : uint8_t {
    left,
    right,
    both,  ///< the whole amplifier
};

/// The tube stage of its side a control belongs to.
enum class StageOf : uint8_t {
    none,  ///< the side itself
    stage1,
    stage2,
    power,
};

/// What a control is to its side or stage; the core binds its variables by side, stage and role.
enum class AmpRole : uint8_t {
    none,  ///< the core reads the member by name, or not at all
    // a side's own controls
    trim,
    gain,
    bass,
    mids,
    treble,
    slope,
    dirt,
    lowCut,
    highCut,
    notchOn,
    notchFrequency,
    notchQ,
    lowShelfFrequency,
    lowShelfGain,
    highShelfFrequency,
    highShelfGain,
    cabinetModel,
    // a stage's controls
    push,
    filterFirst,  ///< the stage's 3750 Hz low-pass sits before it (after it otherwise)
    gridConduction,
    threshold,
    compression,
    tubeGain,
    offsetBoost,
    gridCutoff,
    makeupGain,
    // the whole amplifier's controls
    guitarType,
};

/// Number of roles (`none` included).
inline constexpr size_t ampRoleCount = static_cast<size_t>(AmpRole::guitarType) + 1;

/// Whether an editor change of a control is echoed to the controller at once.
enum class AmpEcho : uint8_t {
    quiet,
    echo,
};

/// The cache column of a control the core applies on every cooking call.
inline constexpr std::nullopt_t uncached = std::nullopt;

/// What the core does with a bound control (the table's last six columns).
struct AmpCoreColumns {
    CookGroup group;                   ///< what moves with it
    AmpSideOf side;                    ///< its side
    StageOf stage;                     ///< its stage, or none
    AmpRole role;                      ///< what it is to its side or stage
    std::optional<double> cacheStart;  ///< start of its change cache; none when uncached
    AmpEcho echo;                      ///< whether editor changes are echoed at once
};

// ---- declaration rows ----------------------------------------------------------------------------

/// What a row declares.
enum class AmpRowKind : uint8_t {
    continuous,   ///< kindDouble bound to a double member
    list,         ///< string list bound to an int member
    unboundList,  ///< string list driving no member
};

/// One control as declared.
struct AmpParameterRow {
    AmpRowKind kind;                                 ///< continuous, list or unbound list
    uint32_t controlID;                              ///< the control id
    const char* name;                                ///< title, e.g. "Volume"
    const char* tagName;                             ///< control-tag name in the editor's description
    const char* units;                               ///< continuous controls: "", "Hz" or "dB"
    const char* entries;                             ///< list controls: ","-separated entries; null for continuous
    const char* defaultEntry;                        ///< list controls: the default entry text
    double minimum;                                  ///< plain minimum (0 for lists)
    double maximum;                                  ///< plain maximum (entries - 1 for lists)
    double defaultValue;                             ///< plain default (entry index for lists)
    ValueTaper taper;                                ///< linear or volt/octave
    uint32_t attribute;                              ///< value of attribute 6; 0 for the unbound row
    std::atomic<double> AmpControls::*doubleMember;  ///< bound member of a continuous control
    std::atomic<int32_t> AmpControls::*intMember;    ///< bound member of a list control
    bool inFactoryPreset;                            ///< whether the factory preset sets this control
    double factoryValue;                             ///< its value there
    AmpCoreColumns core;                             ///< what the core does with it (unbound: nothing)

    constexpr bool isList() const { return kind != AmpRowKind::continuous; }
    constexpr bool isBound() const { return kind != AmpRowKind::unboundList; }
};

/// A continuous row.
constexpr AmpParameterRow continuousRow(uint32_t id, const char* name, const char* tagName, const char* units,
                                        double minimum, double maximum, double defaultValue, ValueTaper taper,
                                        std::atomic<double> AmpControls::*member, double factory, AmpCoreColumns core) {
    return {AmpRowKind::continuous,
            id,
            name,
            tagName,
            units,
            nullptr,
            nullptr,
            minimum,
            maximum,
            defaultValue,
            taper,
            ampAttributeContinuous,
            member,
            nullptr,
            true,
            factory,
            core};
}

/// A list row; `member` null for a list that drives no member (no attribute, not in the preset).
constexpr AmpParameterRow listRow(uint32_t id, const char* name, const char* tagName, const char* entries,
                                  const char* defaultEntry, uint32_t attribute,
                                  std::atomic<int32_t> AmpControls::*member, double factory, AmpCoreColumns core) {
    return {member ? AmpRowKind::list : AmpRowKind::unboundList,
            id,
            name,
            tagName,
            "",
            entries,
            defaultEntry,
            0.0,
            double(listEntryCount(entries) - 1),
            double(listEntryIndex(entries, defaultEntry)),
            linearTaper,
            attribute,
            nullptr,
            member,
            member != nullptr,
            factory,
            core};
}

/// The rows in declaration order.
inline constexpr AmpParameterRow ampParameterRows[] = {
#define AMP_CORE(group, side, stage, role, cache, echo) \
    AmpCoreColumns { CookGroup::group, AmpSideOf::side, StageOf::stage, AmpRole::role, cache, AmpEcho::echo }
#define AMP_DOUBLE(name, id, units, minimum, maximum, defaultValue, taper, factory, ...)                  \
    continuousRow(id, #name, "controlID::m_d" #name, units, minimum, maximum, defaultValue, taper##Taper, \
                  &AmpControls::m_d##name, factory, AMP_CORE(__VA_ARGS__)),
#define AMP_LIST(name, id, entries, defaultEntry, attribute, factory, ...)                     \
    listRow(id, #name, "controlID::m_u" #name, entries, defaultEntry, ampAttribute##attribute, \
            &AmpControls::m_u##name, factory, AMP_CORE(__VA_ARGS__)),
#define AMP_UNBOUND_LIST(tag, id, title, entries, defaultEntry) \
    listRow(id, title, #tag, entries, defaultEntry, 0, nullptr, 0.0, AMP_CORE(none, both, none, none, uncached, quiet)),
#include "parameters/AmpParameterTable.def"
#undef AMP_DOUBLE
#undef AMP_LIST
#undef AMP_UNBOUND_LIST
#undef AMP_CORE
};

/// Number of controls in the table.
inline constexpr size_t ampParameterCount = sizeof ampParameterRows / sizeof ampParameterRows[0];

/// Declares the table into an empty registry: each bound row constructed, bound to its member in
/// `controls` and registered; then attribute 6 on every bound control; then the
/// unbound rows; then the flat arrays. Returns false, doing nothing, when the registry is not
/// empty. Runs in the core's constructor.
bool declareAmpParameters(ParameterRegistry& registry, AmpControls& controls);
