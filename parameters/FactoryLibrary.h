// The factory library: the presets the plug-in ships with after "Factory Preset", read from the
// text table parameters/FactoryLibrary.txt that the build embeds.
#pragma once

#include <string>

class ParameterRegistry;

/// The embedded text of parameters/FactoryLibrary.txt.
const std::string& factoryLibraryText();

/// Adds the presets of a library text to the registry after those it holds. Each preset starts from
/// the values of preset 0 ("Factory Preset", so declare it first) and changes the controls it names.
///
/// The text: `#` starts a comment line; `[Name]` starts a preset; in it `category = ...` and
/// `description = ...` (both required) and `Title = value` lines, where Title is a control's host
/// title and value a plain number or, for a list, the entry's text. Returns false, with the line and
/// the reason in `error`, and adds nothing when any line is wrong.
bool declareFactoryLibrary(ParameterRegistry& registry, const std::string& text, std::string& error);
