// cobalt-embed-bitmaps: fills the bitmaps of a user-interface description with their pictures.
//
//   cobalt-embed-bitmaps <source.uidesc> <png folder> <output.uidesc>
//
// Every <bitmap> of the source names its picture with "path"; the output is the source with a
// <data encoding="base64"> child holding that PNG file's bytes in each <bitmap>, the form in which
// a description carries its pictures. A bitmap without a path or whose file cannot be read stops
// the tool with an error, so a broken description never reaches the module.
#include <pugixml.hpp>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string base64(const std::vector<unsigned char>& bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        const uint32_t group = (static_cast<uint32_t>(bytes[i]) << 16) |
                               (left > 1 ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0u) |
                               (left > 2 ? static_cast<uint32_t>(bytes[i + 2]) : 0u);
        text += alphabet[(group >> 18) & 63];
        text += alphabet[(group >> 12) & 63];
        text += left > 1 ? alphabet[(group >> 6) & 63] : '=';
        text += left > 2 ? alphabet[group & 63] : '=';
    }
    return text;
}

bool readFile(const std::string& path, std::vector<unsigned char>& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: cobalt-embed-bitmaps <source.uidesc> <png folder> <output.uidesc>\n";
        return 2;
    }
    const std::string source = argv[1], folder = argv[2], output = argv[3];
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_file(source.c_str(), pugi::parse_default | pugi::parse_declaration | pugi::parse_comments);
    if (!parsed) {
        std::cerr << source << ':' << parsed.offset << ": " << parsed.description() << '\n';
        return 1;
    }
    pugi::xml_node root = document.child("vstgui-ui-description");
    if (!root) {
        std::cerr << source << ": not a user-interface description\n";
        return 1;
    }
    int embedded = 0;
    for (pugi::xml_node section : root.children("bitmaps")) {
        for (pugi::xml_node bitmap : section.children("bitmap")) {
            const std::string name = bitmap.attribute("name").value();
            const std::string path = bitmap.attribute("path").value();
            std::vector<unsigned char> png;
            if (path.empty() || !readFile(folder + "/" + path, png) || png.empty()) {
                std::cerr << source << ": bitmap \"" << name << "\": cannot read \"" << folder << '/' << path << "\"\n";
                return 1;
            }
            while (pugi::xml_node old = bitmap.child("data")) bitmap.remove_child(old);
            pugi::xml_node data = bitmap.append_child("data");
            data.append_attribute("encoding") = "base64";
            data.text() = base64(png).c_str();
            ++embedded;
        }
    }
    // Say where the file comes from, just inside the root element.
    root.prepend_child(pugi::node_comment)
        .set_value(
            " Generated from resources/PluginGUI.uidesc, the parameter table (the control tags, by "
            "cobalt-control-tags) and the pictures of cobalt-bitmaps (tools/bitmaps); edit those, not this file. ");
    if (embedded == 0) {
        std::cerr << source << ": no bitmaps to embed\n";
        return 1;
    }
    if (!document.save_file(output.c_str(), "  ", pugi::format_default, pugi::encoding_utf8)) {
        std::cerr << "cobalt-embed-bitmaps: cannot write " << output << '\n';
        return 1;
    }
    return 0;
}
