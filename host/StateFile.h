// Project state files: what a DAW keeps of a plug-in in a project (its component state and its
// controller state), stored as a VST3 preset file, and written so that a failure never costs the
// previous file.
//
// Preset file layout (little-endian): "VST3", version (int32, 1), the class id as 32 ASCII hex
// digits, the offset of the chunk list (int64); the chunks' data; then "List", the entry count
// (int32) and per entry its id ("Comp" component state, "Cont" controller state), offset (int64)
// and size (int64).
#pragma once

#include "host/PluginModule.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cobalt::host {

/// A plug-in's project state.
struct ProjectState {
    std::vector<std::uint8_t> component;
    std::vector<std::uint8_t> controller;
    bool hasController = false;  ///< whether `controller` was saved (it may be empty)
};

/// The preset file holding `state` for the class `classId`.
std::vector<std::uint8_t> encodePresetFile(const TUID classId, const ProjectState& state);

/// A preset file for class `classId`, or a bare component state (as `render --state-out` writes). Throws
/// HostError naming `path` when the bytes are a damaged preset file or one of another class.
ProjectState decodeStateFile(const std::vector<std::uint8_t>& bytes, const TUID classId, const std::string& path);

/// The plug-in's component and controller state (user-interface thread).
ProjectState captureProject(PluginInstance& plugin);
/// Restores a project as a DAW does: component setState, controller setComponentState with the same bytes,
/// then controller setState. Returns the component's answer.
tresult restoreProject(PluginInstance& plugin, const ProjectState& state);

/// A whole file; throws HostError ("cannot read state file ...").
std::vector<std::uint8_t> readFileBytes(const std::string& path);

/// Writes `bytes` to a new temporary file beside `path`, flushes it to disk and renames it over `path`.
/// On failure returns false with `error` set; `path` is then untouched and the temporary file removed.
bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string& error);

/// The class id of the plug-in's first audio effect class (the one PluginInstance creates by default).
bool audioClassId(PluginModule& module, TUID classId);

}  // namespace cobalt::host
