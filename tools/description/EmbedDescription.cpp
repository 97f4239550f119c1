// cobalt-embed-description: completes the editor's user-interface description for the module: its
// control tags from the parameter table and its bitmaps with their pictures.
//
//   cobalt-embed-description <source.uidesc> <png folder> <output.uidesc>
//
// The source's <control-tags> section is filled with one <control-tag name tag> per tag of
// forEachControlTag (the bound table rows in table order, the editor's own tags, then the rows that
// drive no core member), so no id is written a second time. Every <bitmap> of the source names its
// picture with "path"; the output has a <data encoding="base64"> child holding that PNG file's bytes
// in each <bitmap>, the form in which a description carries its pictures. A source without a
// <control-tags> section, or a bitmap without a path or whose file cannot be read, stops the tool
// with an error, so a broken description never reaches the module. A "path-2x" (the same picture at
// twice the resolution) stays a name only: the module carries those pictures beside the description
// (resources/PluginGuiHiDpiBitmaps.S), read only where a drawing needs them.
//
// The extensions' pages (the entries of VIEW after the original twelve, COBALT_EXTENSION_PAGES) are
// appended to the page area's template names and to the page buttons, whose range grows with them;
// each needs a template of its name, or the tool stops with an error.
#include "parameters/ExtensionParameterTable.h"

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

void fillControlTags(pugi::xml_node section) {
    while (pugi::xml_node old = section.first_child()) section.remove_child(old);
    forEachControlTag([&section](const char* name, uint32_t id) {
        pugi::xml_node tag = section.append_child("control-tag");
        tag.append_attribute("name") = name;
        tag.append_attribute("tag") = std::to_string(id).c_str();
    });
}

/// The extensions' page names: the entries of VIEW after the original pages.
std::vector<std::string> extensionPages() {
    std::vector<std::string> entries;
    std::string entry;
    for (const char* c = viewPageEntries;; ++c) {
        if (*c == ',' || *c == '\0') {
            entries.push_back(entry);
            entry.clear();
            if (*c == '\0') break;
        } else {
            entry += *c;
        }
    }
    return std::vector<std::string>(entries.begin() + originalViewPageCount, entries.end());
}

/// Appends the extensions' pages to the page area and the page buttons of the editor template;
/// false (with a message) when a page has no template or the page controls are missing.
bool addExtensionPages(pugi::xml_node root, const std::string& source) {
    const std::vector<std::string> pages = extensionPages();
    bool area = false;
    bool buttons = false;
    for (const pugi::xpath_node& found : root.select_nodes("//view[@control-tag='controlID::m_uVIEW' or "
                                                           "@template-switch-control='controlID::m_uVIEW']")) {
        pugi::xml_node view = found.node();
        const bool isArea = std::string(view.attribute("class").value()) == "UIViewSwitchContainer";
        pugi::xml_attribute names = view.attribute(isArea ? "template-names" : "segment-names");
        std::string list = names.value();
        for (const std::string& page : pages) list += "," + page;
        names = list.c_str();
        if (isArea) area = true;
        else {
            view.attribute("max-value") =
                std::to_string(originalViewPageCount - 1 + static_cast<int>(pages.size())).c_str();
            buttons = true;
        }
    }
    if (!area || !buttons) {
        std::cerr << source << ": no page area or page buttons for VIEW\n";
        return false;
    }
    for (const std::string& page : pages) {
        if (!root.find_child_by_attribute("template", "name", page.c_str())) {
            std::cerr << source << ": extension page \"" << page << "\" has no template\n";
            return false;
        }
    }
    return true;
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
        std::cerr << "usage: cobalt-embed-description <source.uidesc> <png folder> <output.uidesc>\n";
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
    pugi::xml_node tags = root.child("control-tags");
    if (!tags) {
        std::cerr << source << ": no <control-tags> section to fill\n";
        return 1;
    }
    fillControlTags(tags);
    if (!addExtensionPages(root, source)) return 1;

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
            " Generated by cobalt-embed-description from resources/PluginGUI.uidesc, the parameter table "
            "and the pictures of cobalt-bitmaps (tools/bitmaps); edit those, not this file. ");
    if (embedded == 0) {
        std::cerr << source << ": no bitmaps to embed\n";
        return 1;
    }
    if (!document.save_file(output.c_str(), "  ", pugi::format_default, pugi::encoding_utf8)) {
        std::cerr << "cobalt-embed-description: cannot write " << output << '\n';
        return 1;
    }
    return 0;
}
