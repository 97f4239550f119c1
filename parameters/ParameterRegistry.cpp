/*
 * Owns the parameters in registration order and indexes them by control id, and owns the presets,
 * each a list of control id and plain value pairs. buildParameterArrays derives filtered views
 * from the parameters; these are snapshots and must be rebuilt after further additions. Preset
 * values come from initPresetParameters and are changed through setPresetParameter.
 */
#include "parameters/ParameterRegistry.h"

ParameterRegistry::ParameterRegistry() = default;
ParameterRegistry::~ParameterRegistry() = default;

int ParameterRegistry::addParameter(PluginParameter* parameter) {
    // Takes ownership at once, so a rejected parameter is deleted before returning -1, and the
    // caller must not use its pointer afterwards.
    std::unique_ptr<PluginParameter> owned(parameter);
    if (!owned) return -1;
    // A second parameter under one id would be unreachable by id yet still saved by position.
    if (!parameterMap.emplace(owned->getControlID(), owned.get()).second) return -1;
    parameters.push_back(std::move(owned));
    // Returns the position in registration order: the third accepted parameter gets 2.
    return static_cast<int>(parameters.size()) - 1;
}

void ParameterRegistry::setParameterAttribute(uint32_t controlID, const ParameterAttribute& attribute) {
    // An unknown id is ignored silently.
    if (PluginParameter* parameter = findParameter(controlID)) parameter->addAttribute(attribute);
}

// Clears the arrays first, so repeated calls do not duplicate entries. The arrays hold raw
// pointers that stay valid only while the registry owns the parameters.
void ParameterRegistry::buildParameterArrays() {
    allArray.clear();
    sampleAccurateArray.clear();
    meterArray.clear();
    chunkArray.clear();
    extensionArray.clear();
    allArray.reserve(parameters.size());
    for (const auto& parameter : parameters) {
        PluginParameter* p = parameter.get();
        allArray.push_back(p);
        const bool continuous = PluginParameter::isContinuousKind(p->getKind());
        if (continuous && p->isSampleAccurate()) sampleAccurateArray.push_back(p);
        // Outputs go into meterArray as well as meters; an extension output lands in neither
        // chunkArray nor extensionArray.
        if (p->getKind() == kindMeter || p->isOutput()) meterArray.push_back(p);
        if (!p->isExtension()) chunkArray.push_back(p);
        else if (!p->isOutput()) extensionArray.push_back(p);
    }
}

PluginParameter* ParameterRegistry::findParameter(uint32_t controlID) const noexcept {
    const auto found = parameterMap.find(controlID);
    return found == parameterMap.end() ? nullptr : found->second;
}

PluginParameter* ParameterRegistry::parameterAt(size_t index) const noexcept {
    return index < parameters.size() ? parameters[index].get() : nullptr;
}

// Start with position 0. Each hit moves position just past the match; when nothing is left, it
// returns null and sets position to -1, so later calls and negative starts also return null.
PluginParameter* ParameterRegistry::nextParameterOfType(int& position, ParameterKind kind) const noexcept {
    if (position >= 0) {
        for (size_t i = static_cast<size_t>(position); i < parameters.size(); ++i) {
            if (parameters[i]->getKind() == kind) {
                position = static_cast<int>(i) + 1;
                return parameters[i].get();
            }
        }
    }
    position = -1;
    return nullptr;
}

// Makes deep copies that the caller owns; the map does not know about them.
std::vector<PluginParameter*> ParameterRegistry::copyParameters() const {
    std::vector<PluginParameter*> copies;
    copies.reserve(parameters.size());
    for (const auto& parameter : parameters) copies.push_back(new PluginParameter(*parameter));
    return copies;
}

void ParameterRegistry::storePlainValue(uint32_t controlID, double plain) noexcept {
    if (PluginParameter* parameter = findParameter(controlID)) parameter->setPlainValue(plain);
}

double ParameterRegistry::storeNormalizedValue(uint32_t controlID, double normalized, bool applyTaper) noexcept {
    PluginParameter* parameter = findParameter(controlID);
    // An unknown id returns 0.0, which looks the same as a real result of 0.
    return parameter ? parameter->setNormalizedValue(normalized, applyTaper) : 0.0;
}

bool ParameterRegistry::initPresetParameters(std::vector<PresetValue>& presetParameters) const {
    // A read-only output is the processor's to write: no preset sets it.
    for (const auto& parameter : parameters)
        if (!parameter->isOutput()) presetParameters.push_back({parameter->getControlID(), parameter->getPlainValue()});
    // Appends without clearing the vector, and reports false when there are no parameters.
    return !parameters.empty();
}

bool ParameterRegistry::setPresetParameter(std::vector<PresetValue>& presetParameters, uint32_t controlID,
                                           double value) noexcept {
    bool matched = false;
    // Updates every entry with the id and reports whether any matched; an unknown id leaves the
    // values unchanged.
    for (PresetValue& entry : presetParameters) {
        if (entry.controlID == controlID) {
            entry.value = value;
            matched = true;
        }
    }
    return matched;
}

size_t ParameterRegistry::addPreset(PresetInfo* preset) {
    // A null preset is ignored but the count is still returned; otherwise the registry takes
    // ownership.
    if (preset != nullptr) presets.emplace_back(preset);
    return presets.size();
}

const PresetInfo* ParameterRegistry::getPreset(uint32_t index) const noexcept {
    return index < presets.size() ? presets[index].get() : nullptr;
}

std::string ParameterRegistry::getPresetName(uint32_t index) const {
    const PresetInfo* preset = getPreset(index);
    // An index out of range gives an empty name.
    return preset ? preset->name : std::string();
}

// Destroys every preset, so pointers obtained from getPreset no longer point at live presets.
void ParameterRegistry::clearPresets() { presets.clear(); }
