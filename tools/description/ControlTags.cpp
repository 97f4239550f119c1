// cobalt-control-tags: writes the control tags of the editor's user-interface description from the
// parameter table, so that every control id has one home.
//
//   cobalt-control-tags <source.uidesc> <output.uidesc>
//
// The output is the source with its <control-tags> section filled: one <control-tag name tag> per
// bound table row in table order, then the editor's own tags (controlID::editorOnlyTags), then the
// rows that drive no core member. A source without a <control-tags> section stops the tool with an
// error, so a description without its tags never reaches the module.
#include "parameters/AmpParameterTable.h"
#include "parameters/ControlIds.h"

#include <pugixml.hpp>

#include <iostream>
#include <string>

namespace {

void addTag(pugi::xml_node section, const char* name, uint32_t id) {
    pugi::xml_node tag = section.append_child("control-tag");
    tag.append_attribute("name") = name;
    tag.append_attribute("tag") = std::to_string(id).c_str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: cobalt-control-tags <source.uidesc> <output.uidesc>\n";
        return 2;
    }
    const std::string source = argv[1], output = argv[2];
    pugi::xml_document document;
    const pugi::xml_parse_result parsed =
        document.load_file(source.c_str(), pugi::parse_default | pugi::parse_declaration | pugi::parse_comments);
    if (!parsed) {
        std::cerr << source << ':' << parsed.offset << ": " << parsed.description() << '\n';
        return 1;
    }
    pugi::xml_node section = document.child("vstgui-ui-description").child("control-tags");
    if (!section) {
        std::cerr << source << ": no <control-tags> section to fill\n";
        return 1;
    }
    while (pugi::xml_node old = section.first_child()) section.remove_child(old);

    for (const AmpParameterRow& row : ampParameterRows)
        if (row.isBound()) addTag(section, row.tagName, row.controlID);
    for (const controlID::EditorTag& tag : controlID::editorOnlyTags) addTag(section, tag.name, tag.id);
    for (const AmpParameterRow& row : ampParameterRows)
        if (!row.isBound()) addTag(section, row.tagName, row.controlID);

    if (!document.save_file(output.c_str(), "  ", pugi::format_default, pugi::encoding_utf8)) {
        std::cerr << "cobalt-control-tags: cannot write " << output << '\n';
        return 1;
    }
    return 0;
}
