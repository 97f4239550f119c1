/*
 * Turns the current settings into preset source text and writes text files. A name is taken from a
 * chosen path, presetFileText emits one setPresetParameter line per parameter under that name, and
 * writeTextFile stores the result.
 */
#include "editor/PresetFile.h"

#include <fstream>
#include <locale>
#include <sstream>

namespace VSTGUI {

std::string presetNameFromPath(const std::string& path) {
    // "/a/b/Clean.Tone.txt" gives "Clean.Tone", "Lead" stays "Lead", and ".hidden" gives an empty
    // name.
    const auto slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

std::string presetFileText(const std::string& presetName, const std::vector<const PluginParameter*>& parameters,
                           const std::function<double(uint32_t)>& plainValueOf) {
    std::ostringstream text;
    text.imbue(std::locale::classic());  // a host's global locale must not turn points into commas
    text << "\tint index = 0;\t/*** declare this once at the top of the presets function, comment out otherwise */\n"
         << "\t// --- Plugin Preset: " << presetName << "\n"
         << "\tPresetInfo* " << presetName << " = new PresetInfo(index++, \"" << presetName << "\");\n"
         << "\tinitPresetParameters(" << presetName << "->presetParameters);\n";
    for (const PluginParameter* parameter : parameters) {
        const uint32_t id = parameter->getControlID();
        // The name is inserted as given, both as the variable's name and as the quoted title.
        text << "\tsetPresetParameter(" << presetName << "->presetParameters, " << id << ", " << plainValueOf(id)
             << ");\t// --- " << parameter->getName() << "\n";
    }
    if (!parameters.empty()) text << "\taddPreset(" << presetName << ");\n\n";
    return text.str();
}

bool writeTextFile(const std::string& path, const std::string& text) {
    // Binary mode keeps each '\n' as written, and trunc drops the old contents.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(file);
}

}  // namespace VSTGUI
