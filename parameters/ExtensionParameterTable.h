// The extensions' parameter table: controls and read-only outputs that the original amplifier does
// not have, with the core members they drive, all expanded from ExtensionParameterTable.def.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "parameters/AmpParameterTable.h"
#include "parameters/PluginParameter.h"

class ParameterRegistry;

/// Lowest id an extension control may have.
inline constexpr uint32_t firstExtensionID = 200;
/// Highest id an extension control may have (the MIDI controller parameters start at 1000).
inline constexpr uint32_t lastExtensionID = 999;

/// The extensions' core members: `m_d<name>` (double) for continuous rows, `m_u<name>` (entry
/// index) for lists and switches. Threads as for AmpControls: the audio thread writes the controls'
/// members in the bound-variable refresh and reads them in cooking and frames; the editor writes one
/// at a time (editorChangedParameter). The outputs' members are written by the audio thread only and
/// read into their parameters at the end of every block (PluginBase::collectMeters).
struct ExtensionControls {
#define EXT_CONTINUOUS(name, ...) std::atomic<double> m_d##name{0.0};
#define EXT_LIST(name, ...) std::atomic<int32_t> m_u##name{0};
#define EXT_SWITCH(name, ...) std::atomic<int32_t> m_u##name{0};
#define EXT_OUTPUT(name, ...) std::atomic<double> m_d##name{0.0};
#define EXT_OUTPUT_LIST(name, ...) std::atomic<int32_t> m_u##name{0};
#include "parameters/ExtensionParameterTable.def"
#undef EXT_CONTINUOUS
#undef EXT_LIST
#undef EXT_SWITCH
#undef EXT_OUTPUT
#undef EXT_OUTPUT_LIST
    /// Keeps the structure non-empty while the table has no rows.
    char endOfControls = 0;
};

/// What the core re-designs when an extension control moves (one cook function per group).
enum class ExtensionGroup : uint8_t {
    none,          ///< read by every frame, or by nothing: not cooked, not written by the editor
    gate,          ///< the noise gates of both sides
    tuner,         ///< the tuner's pitch detector
    oversampling,  ///< the amplifier sides' rate and the resampling filters
};

/// Whether the host may automate a control.
enum class ExtensionAccess : uint8_t {
    automatable,
    fixed,
};

/// What an extension row declares.
enum class ExtensionRowKind : uint8_t {
    continuous,  ///< a control with a range and a taper
    list,        ///< a control choosing one entry
    output,      ///< a read-only continuous output
    outputList,  ///< a read-only list output
};

/// The "Off,On" entries of the switches.
inline constexpr char extensionSwitchEntries[] = "Off,On";
/// The noise gate's state: switched off, closed (muting), open (passing).
inline constexpr char gateStateEntries[] = "Off,Closed,Open";
/// The tuner's notes: "-" for none, then C0 .. B8 (entry n is MIDI note n + 11).
inline constexpr char tunerNoteEntries[] =
    "-,C0,C#0,D0,D#0,E0,F0,F#0,G0,G#0,A0,A#0,B0,C1,C#1,D1,D#1,E1,F1,F#1,G1,G#1,A1,A#1,B1,C2,C#2,D2,D#2,"
    "E2,F2,F#2,G2,G#2,A2,A#2,B2,C3,C#3,D3,D#3,E3,F3,F#3,G3,G#3,A3,A#3,B3,C4,C#4,D4,D#4,E4,F4,F#4,G4,G#4,"
    "A4,A#4,B4,C5,C#5,D5,D#5,E5,F5,F#5,G5,G#5,A5,A#5,B5,C6,C#6,D6,D#6,E6,F6,F#6,G6,G#6,A6,A#6,B6,C7,C#7,"
    "D7,D#7,E7,F7,F#7,G7,G#7,A7,A#7,B7,C8,C#8,D8,D#8,E8,F8,F#8,G8,G#8,A8,A#8,B8";
/// The MIDI note of the tuner's entry 1 (C0).
inline constexpr int tunerFirstMidiNote = 12;

/// One extension control or output as declared.
struct ExtensionParameterRow {
    ExtensionRowKind kind = ExtensionRowKind::continuous;            ///< what it is
    uint32_t controlID = 0;                                          ///< the control id (200 .. 999)
    const char* name = nullptr;                                      ///< member name, e.g. "GateThreshold"
    const char* title = nullptr;                                     ///< the host's title, e.g. "Gate Threshold"
    const char* tagName = nullptr;                                   ///< the editor's control-tag name
    const char* units = "";                                          ///< continuous rows: e.g. "dB"
    const char* entries = nullptr;                                   ///< lists: ","-separated entries
    const char* defaultEntry = nullptr;                              ///< lists: the default entry
    double minimum = 0.0;                                            ///< plain minimum (0 for lists)
    double maximum = 1.0;                                            ///< plain maximum (entries - 1 for lists)
    double defaultValue = 0.0;                                       ///< plain default (entry index for lists)
    ValueTaper taper = linearTaper;                                  ///< the taper
    uint32_t precision = 2;                                          ///< decimals shown
    ExtensionAccess access = ExtensionAccess::automatable;           ///< automatable or fixed
    ExtensionGroup group = ExtensionGroup::none;                     ///< what the core cooks when it moves
    std::atomic<double> ExtensionControls::*doubleMember = nullptr;  ///< a continuous row's member
    std::atomic<int32_t> ExtensionControls::*intMember = nullptr;    ///< a list row's member

    constexpr bool isList() const { return kind == ExtensionRowKind::list || kind == ExtensionRowKind::outputList; }
    constexpr bool isOutput() const { return kind == ExtensionRowKind::output || kind == ExtensionRowKind::outputList; }
    /// The ParameterFlag bits of its parameter.
    constexpr uint32_t flags() const {
        return flagExtension | (isOutput() ? flagOutput | flagNotAutomatable : 0u) |
               (access == ExtensionAccess::fixed ? flagNotAutomatable : 0u);
    }
};

namespace extensionRows {

/// A continuous row (a control, or an output resting on `defaultValue`).
constexpr ExtensionParameterRow continuous(ExtensionRowKind kind, uint32_t id, const char* name, const char* title,
                                           const char* tagName, const char* units, double minimum, double maximum,
                                           double defaultValue, ValueTaper taper, uint32_t precision,
                                           ExtensionAccess access, ExtensionGroup group,
                                           std::atomic<double> ExtensionControls::*member) {
    return {kind,    id,           name,  title,     tagName, units, nullptr, nullptr, minimum,
            maximum, defaultValue, taper, precision, access,  group, member,  nullptr};
}

/// A list row (a control, or an output resting on `defaultEntry`).
constexpr ExtensionParameterRow list(ExtensionRowKind kind, uint32_t id, const char* name, const char* title,
                                     const char* tagName, const char* entries, const char* defaultEntry,
                                     ExtensionAccess access, ExtensionGroup group,
                                     std::atomic<int32_t> ExtensionControls::*member) {
    return {kind,
            id,
            name,
            title,
            tagName,
            "",
            entries,
            defaultEntry,
            0.0,
            double(listEntryCount(entries) - 1),
            double(listEntryIndex(entries, defaultEntry)),
            linearTaper,
            0,
            access,
            group,
            nullptr,
            member};
}

}  // namespace extensionRows

/// The rows in declaration order, then an end marker (a row with a null name) that keeps the list
/// well-formed while it has no rows; use extensionParameterRows() to walk them.
inline constexpr ExtensionParameterRow extensionParameterRowList[] = {
#define EXT_CONTINUOUS(name, id, title, units, minimum, maximum, defaultValue, taper, precision, access, group)       \
    extensionRows::continuous(ExtensionRowKind::continuous, id, #name, title, "controlID::m_d" #name, units, minimum, \
                              maximum, defaultValue, taper##Taper, precision, ExtensionAccess::access,                \
                              ExtensionGroup::group, &ExtensionControls::m_d##name),
#define EXT_LIST(name, id, title, entries, defaultEntry, access, group)                                          \
    extensionRows::list(ExtensionRowKind::list, id, #name, title, "controlID::m_u" #name, entries, defaultEntry, \
                        ExtensionAccess::access, ExtensionGroup::group, &ExtensionControls::m_u##name),
#define EXT_SWITCH(name, id, title, defaultEntry, access, group) \
    EXT_LIST(name, id, title, extensionSwitchEntries, defaultEntry, access, group)
#define EXT_OUTPUT(name, id, title, units, minimum, maximum, rest, precision)                                      \
    extensionRows::continuous(ExtensionRowKind::output, id, #name, title, "controlID::m_d" #name, units, minimum,  \
                              maximum, rest, linearTaper, precision, ExtensionAccess::fixed, ExtensionGroup::none, \
                              &ExtensionControls::m_d##name),
#define EXT_OUTPUT_LIST(name, id, title, entries, restEntry)                                                        \
    extensionRows::list(ExtensionRowKind::outputList, id, #name, title, "controlID::m_u" #name, entries, restEntry, \
                        ExtensionAccess::fixed, ExtensionGroup::none, &ExtensionControls::m_u##name),
#include "parameters/ExtensionParameterTable.def"
#undef EXT_CONTINUOUS
#undef EXT_LIST
#undef EXT_SWITCH
#undef EXT_OUTPUT
#undef EXT_OUTPUT_LIST
    ExtensionParameterRow{},
};

/// Number of extension rows.
inline constexpr size_t extensionParameterCount =
    sizeof extensionParameterRowList / sizeof extensionParameterRowList[0] - 1;

/// The extension rows (without the end marker), for range-for loops and constant expressions.
struct ExtensionRowRange {
    constexpr const ExtensionParameterRow* begin() const { return extensionParameterRowList; }
    constexpr const ExtensionParameterRow* end() const { return extensionParameterRowList + extensionParameterCount; }
    constexpr size_t size() const { return extensionParameterCount; }
};

/// The extension rows in declaration order.
constexpr ExtensionRowRange extensionParameterRows() { return {}; }

/// Calls `visit(tagName, id)` for every control tag of an editor description, in the order the
/// description lists them: the amplifier's bound rows, the editor's own tags, the amplifier's rows
/// that drive no member, then the extension rows.
template <class Visit>
void forEachControlTag(Visit&& visit) {
    for (const AmpParameterRow& row : ampParameterRows)
        if (row.isBound()) visit(row.tagName, row.controlID);
    for (const controlID::EditorTag& tag : controlID::editorOnlyTags) visit(tag.name, static_cast<uint32_t>(tag.id));
    for (const AmpParameterRow& row : ampParameterRows)
        if (!row.isBound()) visit(row.tagName, row.controlID);
    for (const ExtensionParameterRow& row : extensionParameterRows()) visit(row.tagName, row.controlID);
}

/// Declares every extension row into the registry after the amplifier's controls: constructed,
/// flagged, bound to its member in `controls` and registered, then the flat arrays rebuilt. Returns
/// false, declaring nothing, when one of the ids is already registered. Runs in the core's constructor.
bool declareExtensionParameters(ParameterRegistry& registry, ExtensionControls& controls);
