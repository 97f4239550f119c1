// Every id the plug-in gives a parameter, a program list or an editor tag, by name: the amplifier's
// controls (one per row of AmpParameterTable.def), the extensions' (ExtensionParameterTable.def) and the ids of the
// shell's own parameters and the editor's own tags. Nothing else writes these numbers.
#pragma once

#include <cstdint>

namespace controlID {

/// Control ids. A table row's id is named after the core member it drives (`m_dVolume`,
/// `m_uVIEW`) or, for a row that drives none, by its tag name (`SCALE_GUI_SIZE`).
enum ID : uint32_t {
#define AMP_DOUBLE(name, id, ...) m_d##name = id,
#define AMP_LIST(name, id, ...) m_u##name = id,
#define AMP_UNBOUND_LIST(tag, id, ...) tag = id,
#include "parameters/AmpParameterTable.def"
#undef AMP_DOUBLE
#undef AMP_LIST
#undef AMP_UNBOUND_LIST

// The extensions' controls and outputs (ExtensionParameterTable.def), named the same way.
#define EXT_CONTINUOUS(name, id, ...) m_d##name = id,
#define EXT_LIST(name, id, ...) m_u##name = id,
#define EXT_SWITCH(name, id, ...) m_u##name = id,
#define EXT_OUTPUT(name, id, ...) m_d##name = id,
#define EXT_OUTPUT_LIST(name, id, ...) m_u##name = id,
#include "parameters/ExtensionParameterTable.def"
#undef EXT_CONTINUOUS
#undef EXT_LIST
#undef EXT_SWITCH
#undef EXT_OUTPUT
#undef EXT_OUTPUT_LIST

    // The shell's parameters.
    FIRST_MIDI_CONTROLLER = 1000,  ///< MIDI controller n (0..127) is 1000 + n
    MIDI_AFTERTOUCH = 1128,        ///< channel aftertouch
    MIDI_PITCH_BEND = 1129,        ///< pitch bend, the last MIDI id
    BYPASS = 131072,               ///< the host's bypass switch
    PROGRAM_CHANGE = 1886548852,   ///< "MyPresets", the program-change parameter (the characters "prst")

    // The editor's tags that no table row declares.
    XY_TRACKPAD = 131073,        ///< two-tag XY pads; no parameter
    VECTOR_JOYSTICK = 131074,    ///< declared in the description; unused
    PRESET_NAME = 131075,        ///< the host program list "Factory Presets" and the editor's preset tag
    WRITE_PRESET_FILE = 131076,  ///< the "Write Preset" button; no parameter
};

/// One editor tag that no table row declares, with its name in the user-interface description.
struct EditorTag {
    const char* name;  ///< the description's control-tag name
    ID id;             ///< the tag
};

/// The editor's own tags in the order the description lists them (after the bound controls).
inline constexpr EditorTag editorOnlyTags[] = {
    {"XY_TRACKPAD", XY_TRACKPAD},
    {"VECTOR_JOYSTICK", VECTOR_JOYSTICK},
    {"PRESET_NAME", PRESET_NAME},
    {"WRITE_PRESET_FILE", WRITE_PRESET_FILE},
};

/// True for the ids the shell and the editor keep for themselves (no table row may use one).
constexpr bool isReservedID(uint32_t id) {
    return (id >= FIRST_MIDI_CONTROLLER && id <= MIDI_PITCH_BEND) || (id >= BYPASS && id <= WRITE_PRESET_FILE) ||
           id == PROGRAM_CHANGE;
}

}  // namespace controlID
