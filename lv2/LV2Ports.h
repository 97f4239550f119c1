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

/// Whether a parameter's port is a switch ("off" entry first, "on" second).
bool isToggle(const PluginParameter& parameter);

/// The state keys the plug-in stores (propertyPrefix + these).
inline constexpr char chunkKey[] = "chunk";  ///< the project chunk, atom:Chunk
inline constexpr char userCabinetKeys[2][20] = {"userCabinetLeft", "userCabinetRight"};  ///< atom:Path

}  // namespace lv2ports
