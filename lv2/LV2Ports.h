// The LV2 plug-in's ports, derived from the parameter table: the one layout the bundle's generated
// description and the binding both read, so the two never disagree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ParameterRegistry;
class PluginParameter;

namespace lv2ports {

/// The plug-in's URI and the prefix of its own properties.
inline constexpr char pluginURI[] = "https://www.quillfen-audio.com/plugins/cobaltine";
inline constexpr char propertyPrefix[] = "https://www.quillfen-audio.com/plugins/cobaltine#";

/// The fixed ports before the controls, by index.
enum FixedPort : std::uint32_t {
    inputLeft = 0,  ///< main input pair
    inputRight = 1,
    auxInputLeft = 2,  ///< the second input pair (the VST3 build's auxiliary bus); optional
    auxInputRight = 3,
    outputLeft = 4,
    outputRight = 5,
    events = 6,           ///< atom sequence: MIDI events and patch:Set messages
    latency = 7,          ///< control output: the latency with the current settings, in frames
    enabled = 8,          ///< control input: the host's bypass switch (0 bypassed)
    firstControlPort = 9  ///< the parameter table's ports follow, in the host's order
};

/// One port of a parameter.
struct ControlPort {
    std::uint32_t index = 0;                     ///< the LV2 port index
    std::string symbol;                          ///< the LV2 symbol (the title made a C identifier)
    const PluginParameter* parameter = nullptr;  ///< the registry's parameter
    bool output = false;                         ///< a read-only output (control output port)
};

/// A symbol for a parameter title: letters, digits and '_', never starting with a digit.
std::string portSymbol(const std::string& title);

/// The control ports of every parameter of `registry` in declaration order, from firstControlPort on;
/// meters (which LV2 hosts have no use for) have none.
std::vector<ControlPort> controlPorts(const ParameterRegistry& registry);

/// The ports after the controls, by their offset from firstTailPort: the plug-in's messages to its
/// user interface, and the levels and clip light the editor's meters show.
enum TailPort : std::uint32_t {
    notifyOffset = 0,      ///< atom sequence out: patch:Set of the files the plug-in holds
    inputLevelLeftOffset,  ///< control outputs: the peak magnitude since the last report (linear)
    inputLevelRightOffset,
    outputLevelLeftOffset,
    outputLevelRightOffset,
    clipOffset,  ///< control output: 1 while an output sample went over full scale
    tailPortCount
};
/// The LV2 symbols of the tail ports, by offset.
inline constexpr const char* tailPortSymbols[tailPortCount] = {"notify",      "level_in_l",  "level_in_r",
                                                               "level_out_l", "level_out_r", "clip"};
/// The index of the first tail port: the one after the last control port of `registry`.
std::uint32_t firstTailPort(const ParameterRegistry& registry);

/// Whether a parameter's port is a switch ("off" entry first, "on" second).
bool isToggle(const PluginParameter& parameter);

/// The state keys the plug-in stores (propertyPrefix + these).
inline constexpr char chunkKey[] = "chunk";  ///< the project chunk, atom:Chunk
inline constexpr char userCabinetKeys[2][20] = {"userCabinetLeft", "userCabinetRight"};  ///< atom:Path
inline constexpr char captureKeys[2][20] = {"captureLeft", "captureRight"};              ///< atom:Path

/// The plug-in's whole state (the project chunk) as it sends it to its user interface after a
/// patch:Get, in pieces over the blocks that follow: objects of type propertyPrefix + statePieceType
/// with the piece's offset and the whole size (atom:Long) and its bytes (atom:Chunk).
inline constexpr char statePieceType[] = "statePiece";
inline constexpr char statePieceOffset[] = "pieceOffset";
inline constexpr char statePieceTotal[] = "pieceTotal";
inline constexpr char statePieceBytes[] = "pieceBytes";
/// The most bytes one piece carries.
inline constexpr std::uint32_t statePieceMaxBytes = 16384;

/// The files a plug-in loads on its worker, by slot: each side's user cabinet, then each side's capture.
enum FileSlot : int { cabinetLeftSlot = 0, cabinetRightSlot, captureLeftSlot, captureRightSlot, fileSlotCount };
/// The property key (after propertyPrefix) of a slot.
inline const char* fileSlotKey(int slot) {
    return slot < captureLeftSlot ? userCabinetKeys[slot] : captureKeys[slot - captureLeftSlot];
}

}  // namespace lv2ports
