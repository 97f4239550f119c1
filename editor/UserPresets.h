// The player's own presets: standard VST3 preset files in the folder where DAWs look for them,
// listed, written through a temporary file and a rename, renamed and deleted (user-interface thread).
//
// File layout (little-endian): "VST3", version (int32, 1), the class id as 32 ASCII hex digits, the
// offset of the chunk list (int64); the chunks' data; then "List", the entry count (int32) and per
// entry its id, offset (int64) and size (int64). Chunks: "Comp" the component state (the project
// chunk, user cabinets embedded as it embeds them), "Cont" the controller state, "Info" an XML
// description whose attribute "Name" keeps the preset's name whatever its file is called.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VSTGUI {

/// What a preset file holds.
struct PresetFileContents {
    std::string name;                      ///< the preset's name (from "Info"; else the file's name)
    std::vector<std::uint8_t> component;   ///< "Comp"
    std::vector<std::uint8_t> controller;  ///< "Cont" (may be empty)
};

/// One preset of the folder, as the menu lists it.
struct UserPresetEntry {
    std::string name;  ///< the name to show (UTF-8)
    std::string path;  ///< the file
};

/// The folder of a vendor's plug-in's presets under $HOME: "$HOME/.vst3/presets/<vendor>/<plug-in>".
/// Empty when HOME is not set.
std::string userPresetFolder(const std::string& vendor, const std::string& plugin);

/// The file name (with ".vstpreset") for a preset name: '/', '\', '%', control characters and a
/// leading '.' become %XX, so every name gets a file of its own in the folder; a name longer than
/// maxNameBytes is cut at a character boundary (the file's "Info" keeps it whole). Empty for a name
/// that is empty or only blanks.
std::string presetFileName(const std::string& name);
/// A file name's stem with the %XX of presetFileName decoded: the name of a file without "Info".
std::string presetNameOfFile(const std::string& fileName);
/// Blanks around a typed name removed.
std::string trimmedPresetName(const std::string& typed);
/// The longest name kept in a file name, in bytes.
constexpr std::size_t maxNameBytes = 160;

/// The bytes of a preset file for the class `classId` (32 hex digits).
std::vector<std::uint8_t> encodePresetFile(const std::string& classId, const PresetFileContents& contents);
/// Reads a preset file's bytes. Empty on success; otherwise the reason, for the player: not a preset
/// file, a damaged one, or one of another plug-in. `contents.name` stays as given when there is no "Info".
std::string decodePresetFile(const std::vector<std::uint8_t>& bytes, const std::string& classId,
                             PresetFileContents& contents);

/// The preset files (".vstpreset", any case) of the folder, sorted by name regardless of case; a
/// missing folder lists none. Names come from each file's "Info", else from its file name.
std::vector<UserPresetEntry> listUserPresets(const std::string& folder);

/// A whole file. Empty on success, else why not.
std::string readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes);
/// Writes `bytes` to a temporary file beside `path`, flushes it and renames it over `path`, making
/// the folder first. Empty on success; else why not, and `path` is untouched.
std::string writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace VSTGUI

namespace VSTGUI {

/// The preset folder of one plug-in class: what the preset bar saves, lists, loads, renames and deletes.
/// Every answer is empty on success, else a message for the player; a failure changes no file.
class UserPresetStore {
public:
    UserPresetStore(std::string folder, std::string classId);

    const std::string& getFolder() const { return folder; }
    /// The folder's presets (listUserPresets).
    std::vector<UserPresetEntry> list() const { return listUserPresets(folder); }
    /// The file a preset of this name is saved to; empty for an empty name or without a folder.
    std::string pathFor(const std::string& name) const;
    /// Whether saving under this name would replace a file.
    bool exists(const std::string& name) const;
    /// Writes a preset (replacing one of the same file name).
    std::string save(const std::string& name, const std::vector<std::uint8_t>& component,
                     const std::vector<std::uint8_t>& controller) const;
    /// Reads a preset file of this class.
    std::string load(const std::string& path, PresetFileContents& contents) const;
    /// Gives the preset at `path` a new name (and file); refuses a name another preset's file has.
    /// `newPath` is the file it has afterwards.
    std::string rename(const std::string& path, const std::string& newName, std::string& newPath) const;
    /// Deletes the preset file.
    std::string remove(const std::string& path) const;

private:
    std::string folder;
    std::string classId;
};

}  // namespace VSTGUI
