/*
 * Builds preset 0, Factory Preset, from the current plain values of the registry's non-output
 * parameters, overrides the amp-table rows marked for it with their factory values, and gives it
 * to the registry.
 */
#include "parameters/FactoryPreset.h"

#include "parameters/AmpParameterTable.h"
#include "parameters/ParameterRegistry.h"

bool declareFactoryPreset(ParameterRegistry& registry) {
    auto* preset = new PresetInfo(0, "Factory Preset");
    registry.initPresetParameters(preset->presetParameters);
    for (const AmpParameterRow& row : ampParameterRows)
        if (row.inFactoryPreset)
            ParameterRegistry::setPresetParameter(preset->presetParameters, row.controlID, row.factoryValue);
    registry.addPreset(preset);
    return true;
}
