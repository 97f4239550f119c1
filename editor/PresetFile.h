// The "Write Preset" text: source code that declares the current settings as one preset.
#pragma once

#include "parameters/PluginParameter.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {

/// The preset name for a chosen file: the last path component (after '/' or '\') without the
/// text from its last '.'; a component without '.' is used whole.
std::string presetNameFromPath(const std::string& path);

/// The preset's source text: a header, one setPresetParameter line per parameter (control id and
/// plainValueOf(control id) in the default stream format) and, when there was any, addPreset.
std::string presetFileText(const std::string& presetName, const std::vector<const PluginParameter*>& parameters,
                           const std::function<double(uint32_t)>& plainValueOf);

/// Replaces the file's contents with `text`, byte for byte (no line-end translation). False when
/// the file cannot be written.
bool writeTextFile(const std::string& path, const std::string& text);

}  // namespace VSTGUI
