// The parameters and presets of one core: owned in declaration order, found by control id, and
// flattened into arrays for the per-block code.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "parameters/PluginParameter.h"
#include "parameters/Presets.h"

/// Registry of a core's parameters and presets. Built in the core's constructor, read-only after
/// that: lookups never insert and need no lock.
class ParameterRegistry {
public:
    ParameterRegistry();
    virtual ~ParameterRegistry();
    ParameterRegistry(const ParameterRegistry&) = delete;
    ParameterRegistry& operator=(const ParameterRegistry&) = delete;

    // ---- declaration (constructor only) -------------------------------------------------------
    /// Takes ownership, enters the id in the map and appends to the declaration order. Returns the
    /// position in declaration order, or -1 (and deletes the parameter) for a null parameter or an
    /// id already registered.
    int addParameter(PluginParameter* parameter);
    /// Adds an attribute to a registered parameter; does nothing for an unknown id.
    void setParameterAttribute(uint32_t controlID, const ParameterAttribute& attribute);
    /// Rebuilds the flat arrays; the last step of the declarations.
    void buildParameterArrays();

    // ---- lookup (any thread) --------------------------------------------------------------------
    /// The parameter with this id, or null; never inserts.
    PluginParameter* findParameter(uint32_t controlID) const noexcept;
    /// Number of registered parameters.
    size_t parameterCount() const noexcept { return parameters.size(); }
    /// Parameter at `index` in declaration order, or null when out of range.
    PluginParameter* parameterAt(size_t index) const noexcept;
    /// Scans the declaration order from `position` for `kind`; on a match returns it and leaves
    /// `position` just behind it; otherwise returns null and sets `position` to -1.
    PluginParameter* nextParameterOfType(int& position, ParameterKind kind) const noexcept;

    /// All parameters in declaration order (valid after buildParameterArrays).
    const std::vector<PluginParameter*>& allParameters() const noexcept { return allArray; }
    /// Float/double parameters with the sample-accurate switch on.
    const std::vector<PluginParameter*>& sampleAccurateParameters() const noexcept { return sampleAccurateArray; }
    /// The parameters the processor writes: kindMeter and the read-only outputs (flagOutput).
    const std::vector<PluginParameter*>& meterParameters() const noexcept { return meterArray; }
    /// The parameters of the original state chunk, in its order: every one without flagExtension.
    const std::vector<PluginParameter*>& chunkParameters() const noexcept { return chunkArray; }
    /// The extension controls the extension block saves: flagExtension without flagOutput.
    const std::vector<PluginParameter*>& extensionParameters() const noexcept { return extensionArray; }

    /// Copies (copy constructor) of every parameter in declaration order. The caller owns the copies.
    std::vector<PluginParameter*> copyParameters() const;

    // ---- stores by id (audio thread and UI thread; no allocation) --------------------------------
    /// Stores a plain value (narrowed to float) by the parameter's setPlainValue; unknown id: no-op.
    void storePlainValue(uint32_t controlID, double plain) noexcept;
    /// Maps and stores a normalised value (taper when `applyTaper`, else linear); returns the
    /// plain value, or 0.0 for an unknown id.
    double storeNormalizedValue(uint32_t controlID, double normalized, bool applyTaper) noexcept;

    // ---- presets ---------------------------------------------------------------------------------
    /// Appends (id, current value) for every parameter but the read-only outputs, in declaration
    /// order; true when the registry holds any parameter.
    bool initPresetParameters(std::vector<PresetValue>& presetParameters) const;
    /// Sets the value of every entry with `controlID`; true when one matched. Never appends.
    static bool setPresetParameter(std::vector<PresetValue>& presetParameters, uint32_t controlID,
                                   double value) noexcept;
    /// Takes ownership of a preset and appends it; returns the new number of presets.
    size_t addPreset(PresetInfo* preset);
    /// The preset at `index`, or null.
    const PresetInfo* getPreset(uint32_t index) const noexcept;
    /// The name of the preset at `index`, or empty text.
    std::string getPresetName(uint32_t index) const;
    /// Number of presets.
    uint32_t getPresetCount() const noexcept { return static_cast<uint32_t>(presets.size()); }
    /// Deletes every preset.
    void clearPresets();

private:
    std::vector<std::unique_ptr<PluginParameter>> parameters;  // declaration order, owned
    std::map<uint32_t, PluginParameter*> parameterMap;

    std::vector<PluginParameter*> allArray;
    std::vector<PluginParameter*> sampleAccurateArray;
    std::vector<PluginParameter*> meterArray;
    std::vector<PluginParameter*> chunkArray;
    std::vector<PluginParameter*> extensionArray;

    std::vector<std::unique_ptr<PresetInfo>> presets;
};
