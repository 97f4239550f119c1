// Writes the LV2 bundle's description (manifest.ttl, Cobaltine.ttl and presets.ttl) from the
// parameter table: one control port per parameter with its range, default, units and list entries,
// and the factory library as presets, so the table stays the one place the controls are declared.
//
//     cobalt-lv2-ttl BUNDLE_FOLDER
#include "lv2/LV2Ports.h"

#include "parameters/PluginParameter.h"
#include "parameters/Presets.h"
#include "shell/CoreFactory.h"
#include "shell/PluginBase.h"
#include "shell/PluginIdentity.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

/// The shortest Turtle number literal that reads back as the float the value is stored as.
std::string number(double value) {
    const float stored = static_cast<float>(value);
    char text[40];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(stored));
        if (std::strtof(text, nullptr) == stored) break;
    }
    std::string literal = text;
    if (literal.find_first_of(".eEn") == std::string::npos) literal += ".0";
    return literal;
}

/// A Turtle string literal.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

/// The LV2 unit of the table's units text, or empty for none.
std::string unitOf(const std::string& units) {
    if (units == "Hz") return "units:hz";
    if (units == "dB") return "units:db";
    if (units == "ms") return "units:ms";
    if (units == "s") return "units:s";
    if (units == "cents") return "units:cent";
    if (units == "%") return "units:pc";
    return {};
}

void writeControlPort(std::ostream& out, const lv2ports::ControlPort& port) {
    const PluginParameter& parameter = *port.parameter;
    out << "    [\n        a lv2:" << (port.output ? "OutputPort" : "InputPort") << " , lv2:ControlPort ;\n";
    out << "        lv2:index " << port.index << " ;\n";
    out << "        lv2:symbol " << quoted(port.symbol) << " ;\n";
    out << "        lv2:name " << quoted(parameter.getName()) << " ;\n";
    out << "        lv2:minimum " << number(std::min(parameter.getMin(), parameter.getMax())) << " ;\n";
    out << "        lv2:maximum " << number(std::max(parameter.getMin(), parameter.getMax())) << " ;\n";
    out << "        lv2:default " << number(parameter.getDefault());
    const std::string unit = unitOf(parameter.getUnits());
    if (!unit.empty() && parameter.getKind() != kindStringList) out << " ;\n        units:unit " << unit;

    std::string properties;
    const auto addProperty = [&properties](const char* property) {
        properties += properties.empty() ? "" : " , ";
        properties += property;
    };
    if (parameter.getKind() == kindStringList) {
        addProperty("lv2:integer");
        addProperty(lv2ports::isToggle(parameter) ? "lv2:toggled" : "lv2:enumeration");
    } else if (parameter.getKind() == kindInt) {
        addProperty("lv2:integer");
    } else if (parameter.getTaper() == voltOctaveTaper && parameter.getMin() > 0.0) {
        addProperty("pprops:logarithmic");
    }
    if ((parameter.getFlags() & flagNotAutomatable) != 0) addProperty("pprops:notAutomatic");
    if (!properties.empty()) out << " ;\n        lv2:portProperty " << properties;

    if (parameter.getKind() == kindStringList) {
        out << " ;\n        lv2:scalePoint";
        const auto& entries = parameter.getListEntries();
        for (std::size_t i = 0; i < entries.size(); ++i)
            out << (i ? " ,\n            " : " ") << "[ rdfs:label " << quoted(entries[i]) << " ; rdf:value " << i
                << " ]";
    }
    out << " ;\n    ]";
}

/// The factory library as LV2 presets: each preset's values on the ports of its controls.
std::string presetsTurtle(const PluginBase& core, const std::string& pluginURI, std::string& manifestEntries) {
    std::map<std::uint32_t, std::string> symbolOf;
    for (const lv2ports::ControlPort& port : lv2ports::controlPorts(core))
        if (!port.output) symbolOf[port.parameter->getControlID()] = port.symbol;
    std::ostringstream ttl;
    for (std::uint32_t i = 0; i < core.getPresetCount(); ++i) {
        const PresetInfo* preset = core.getPreset(i);
        if (!preset) continue;
        const std::string uri = std::string("<") + lv2ports::propertyPrefix + "preset" + std::to_string(i) + ">";
        manifestEntries +=
            uri + "\n    a pset:Preset ;\n    lv2:appliesTo " + pluginURI + " ;\n    rdfs:seeAlso <presets.ttl> .\n\n";
        ttl << uri << "\n    a pset:Preset ;\n    lv2:appliesTo " << pluginURI << " ;\n    rdfs:label "
            << quoted(preset->name);
        if (!preset->description.empty()) ttl << " ;\n    rdfs:comment " << quoted(preset->description);
        ttl << " ;\n    lv2:port";
        bool first = true;
        for (const PresetValue& value : preset->presetParameters) {
            const auto symbol = symbolOf.find(value.controlID);
            if (symbol == symbolOf.end()) continue;
            ttl << (first ? " " : " ,\n        ") << "[ lv2:symbol " << quoted(symbol->second) << " ; pset:value "
                << number(value.value) << " ]";
            first = false;
        }
        ttl << " .\n\n";
    }
    return ttl.str();
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: cobalt-lv2-ttl BUNDLE_FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    const std::unique_ptr<PluginBase> core = createPluginCore();
    if (!core) {
        std::cerr << "cobalt-lv2-ttl: the core cannot be built\n";
        return 1;
    }
    const std::string uri = std::string("<") + lv2ports::pluginURI + ">";
    const std::string binary = std::string(cobalt::shell::bundleName()) + ".so";
    const std::string description = std::string(cobalt::shell::bundleName()) + ".ttl";
    const char* generated = "# Generated by cobalt-lv2-ttl (tools/lv2-ttl) from the parameter table; do not edit.\n";

    std::ostringstream manifest;
    const std::string uiURI = std::string("<") + lv2ports::propertyPrefix + "ui>";
    const std::string uiBinary = std::string(cobalt::shell::bundleName()) + "_ui.so";
    std::string presetEntries;
    const std::string presets = presetsTurtle(*core, uri, presetEntries);
    manifest << generated << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
             << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
             << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
             << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n"
             << uri << "\n    a lv2:Plugin ;\n    lv2:binary <" << binary << "> ;\n    rdfs:seeAlso <" << description
             << "> .\n\n"
             << uiURI << "\n    a ui:X11UI ;\n    ui:binary <" << uiBinary << "> ;\n    rdfs:seeAlso <" << description
             << "> .\n\n"
             << presetEntries;

    std::ostringstream ttl;
    ttl << generated << R"(@prefix atom: <http://lv2plug.in/ns/ext/atom#> .
@prefix doap: <http://usefulinc.com/ns/doap#> .
@prefix foaf: <http://xmlns.com/foaf/0.1/> .
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix midi: <http://lv2plug.in/ns/ext/midi#> .
@prefix patch: <http://lv2plug.in/ns/ext/patch#> .
@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .
@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
@prefix units: <http://lv2plug.in/ns/extensions/units#> .
@prefix urid: <http://lv2plug.in/ns/ext/urid#> .
@prefix work: <http://lv2plug.in/ns/ext/worker#> .
@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .

)";
    // The editor: an X11 user interface that talks to the plug-in through its ports only.
    ttl << uiURI << R"(
    a ui:X11UI ;
    lv2:requiredFeature ui:idleInterface , ui:parent , urid:map ;
    lv2:optionalFeature ui:resize ;
    lv2:extensionData ui:idleInterface ;
)";
    // What it needs to hear of the plug-in: the files it holds (notify) and the meters.
    ttl << "    ui:portNotification";
    for (std::uint32_t offset = 0; offset < lv2ports::tailPortCount; ++offset)
        ttl << (offset ? " ,\n        " : " ") << "[ ui:plugin " << uri << " ; ui:portIndex "
            << lv2ports::firstTailPort(*core) + offset << " ; ui:protocol "
            << (offset == lv2ports::notifyOffset ? "atom:eventTransfer" : "ui:floatProtocol") << " ]";
    ttl << " .\n\n";
    const char* slotLabels[lv2ports::fileSlotCount] = {"User cabinet left", "User cabinet right", "Capture left",
                                                       "Capture right"};
    std::string fileProperties;
    for (int slot = 0; slot < lv2ports::fileSlotCount; ++slot) {
        const std::string key = std::string("<") + lv2ports::propertyPrefix + lv2ports::fileSlotKey(slot) + ">";
        ttl << key << "\n    a lv2:Parameter ;\n"
            << "    rdfs:label " << quoted(slotLabels[slot]) << " ;\n"
            << "    rdfs:range atom:Path .\n\n";
        fileProperties += (slot ? " , " : "") + key;
    }

    ttl << uri << R"(
    a lv2:Plugin , lv2:SimulatorPlugin , doap:Project ;
    doap:name "Cobaltine" ;
    rdfs:comment "A two-sided guitar and bass amplifier simulator." ;
    doap:license <http://usefulinc.com/doap/licenses/gpl> ;
    doap:maintainer [
        foaf:name ")"
        << cobalt::shell::vendorName() << R"(" ;
        foaf:homepage <)"
        << cobalt::shell::vendorURL() << R"(> ;
        foaf:mbox <mailto:)"
        << cobalt::shell::vendorEmail() << R"(>
    ] ;
    lv2:minorVersion 0 ;
    lv2:microVersion 1 ;
    lv2:optionalFeature lv2:hardRTCapable , urid:map , work:schedule , state:mapPath , state:freePath ;
    lv2:extensionData state:interface , work:interface ;
)";
    ttl << "    ui:ui " << uiURI << " ;\n";
    ttl << "    patch:writable " << fileProperties << " ;\n";
    ttl << "    patch:readable " << fileProperties << " ;\n";
    ttl << R"(    lv2:port [
        a lv2:AudioPort , lv2:InputPort ;
        lv2:index 0 ;
        lv2:symbol "in_l" ;
        lv2:name "Input Left" ;
    ] , [
        a lv2:AudioPort , lv2:InputPort ;
        lv2:index 1 ;
        lv2:symbol "in_r" ;
        lv2:name "Input Right" ;
    ] , [
        a lv2:AudioPort , lv2:InputPort ;
        lv2:index 2 ;
        lv2:symbol "aux_l" ;
        lv2:name "Aux Input Left" ;
        lv2:portProperty lv2:isSideChain , lv2:connectionOptional ;
    ] , [
        a lv2:AudioPort , lv2:InputPort ;
        lv2:index 3 ;
        lv2:symbol "aux_r" ;
        lv2:name "Aux Input Right" ;
        lv2:portProperty lv2:isSideChain , lv2:connectionOptional ;
    ] , [
        a lv2:AudioPort , lv2:OutputPort ;
        lv2:index 4 ;
        lv2:symbol "out_l" ;
        lv2:name "Output Left" ;
    ] , [
        a lv2:AudioPort , lv2:OutputPort ;
        lv2:index 5 ;
        lv2:symbol "out_r" ;
        lv2:name "Output Right" ;
    ] , [
        a atom:AtomPort , lv2:InputPort ;
        atom:bufferType atom:Sequence ;
        atom:supports midi:MidiEvent , patch:Message ;
        lv2:designation lv2:control ;
        lv2:portProperty lv2:connectionOptional ;
        lv2:index 6 ;
        lv2:symbol "events" ;
        lv2:name "Events" ;
    ] , [
        a lv2:ControlPort , lv2:OutputPort ;
        lv2:index 7 ;
        lv2:symbol "latency" ;
        lv2:name "Latency" ;
        lv2:designation lv2:latency ;
        lv2:portProperty lv2:reportsLatency , lv2:integer ;
        lv2:minimum 0 ;
        lv2:maximum 8192 ;
        units:unit units:frame ;
    ] , [
        a lv2:ControlPort , lv2:InputPort ;
        lv2:index 8 ;
        lv2:symbol "enabled" ;
        lv2:name "Enabled" ;
        lv2:designation lv2:enabled ;
        lv2:portProperty lv2:toggled , lv2:integer ;
        lv2:minimum 0 ;
        lv2:maximum 1 ;
        lv2:default 1 ;
    ])";
    for (const lv2ports::ControlPort& port : lv2ports::controlPorts(*core)) {
        ttl << " ,\n";
        writeControlPort(ttl, port);
    }
    // After the controls: the messages to the user interface, then the meters and the clip light.
    std::uint32_t tail = lv2ports::firstTailPort(*core);
    ttl << R"( ,
    [
        a atom:AtomPort , lv2:OutputPort ;
        atom:bufferType atom:Sequence ;
        atom:supports patch:Message ;
        lv2:designation lv2:control ;
        lv2:portProperty lv2:connectionOptional ;
        rsz:minimumSize 32768 ;
        lv2:index )"
        << tail++ << R"( ;
        lv2:symbol "notify" ;
        lv2:name "Notify" ;
    ])";
    const char* levelNames[] = {"Input Level Left", "Input Level Right", "Output Level Left", "Output Level Right"};
    for (const char* name : levelNames) {
        const std::uint32_t offset = tail - lv2ports::firstTailPort(*core);
        ttl << " ,\n    [\n        a lv2:ControlPort , lv2:OutputPort ;\n        lv2:index " << tail++
            << " ;\n        lv2:symbol " << quoted(lv2ports::tailPortSymbols[offset]) << " ;\n        lv2:name "
            << quoted(name) << " ;\n        lv2:minimum 0.0 ;\n        lv2:maximum 2.0 ;\n        lv2:default 0.0 ;\n"
            << "        units:unit units:coef ;\n        lv2:portProperty lv2:connectionOptional ;\n    ]";
    }
    ttl << " ,\n    [\n        a lv2:ControlPort , lv2:OutputPort ;\n        lv2:index " << tail++
        << " ;\n        lv2:symbol " << quoted(lv2ports::tailPortSymbols[lv2ports::clipOffset])
        << " ;\n        lv2:name \"Clip\" ;\n        lv2:minimum 0 ;\n        lv2:maximum 1 ;\n        lv2:default 0 "
           ";\n"
        << "        lv2:portProperty lv2:toggled , lv2:integer , lv2:connectionOptional ;\n    ]";
    ttl << " .\n";

    const std::string presetsFile = std::string(generated) + "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n" +
                                    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n" +
                                    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n" + presets;
    if (!writeFile(folder + "/manifest.ttl", manifest.str()) || !writeFile(folder + "/" + description, ttl.str()) ||
        !writeFile(folder + "/presets.ttl", presetsFile)) {
        std::cerr << "cobalt-lv2-ttl: cannot write into " << folder << "\n";
        return 1;
    }
    return 0;
}
