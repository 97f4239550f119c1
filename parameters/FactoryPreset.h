// The preset the plug-in ships with.
#pragma once

class ParameterRegistry;

/// Adds "Factory Preset" (index 0) to the registry's presets: one value per registered parameter
/// (their current values, so call it right after the declarations), then the factory value of
/// every bound control of the amp table, in table order. Returns true. Runs in the core's
/// constructor.
bool declareFactoryPreset(ParameterRegistry& registry);
