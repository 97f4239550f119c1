// A preset: a named list of plain values keyed by control id.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// One value of a preset: plain units, or the entry index for a list control.
struct PresetValue {
    uint32_t controlID = 0;  ///< control the value belongs to
    double value = 0.0;      ///< plain value
};

/// A named preset, owned by the registry's preset list.
struct PresetInfo {
    PresetInfo() = default;
    /// A preset with an empty value list.
    PresetInfo(uint32_t presetIndex, std::string presetName) : index(presetIndex), name(std::move(presetName)) {}

    uint32_t index = 0;                         ///< the preset's number
    std::string name;                           ///< shown to the host and the user
    std::string category;                       ///< e.g. "Clean", "Bass"; empty for "Factory Preset"
    std::string description;                    ///< one line on the sound
    std::vector<PresetValue> presetParameters;  ///< values in the order they are applied
};
