#include "tools/ui-demo/DemoPanel.h"

#include "parameters/ExtensionParameterTable.h"
#include "tools/ui-demo/DemoArt.h"
#include "ui/Resources.h"

namespace Cobalt::UiDemo {

/// The description as written in DemoPanel.uidesc (embedded by the build).
extern const char* const kDemoPanelTemplate;

namespace {

void replaceAll(std::string& text, const std::string& marker, const std::string& value) {
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
}

/// The plug-in's control tags as <control-tag> elements, so that the panel's tags are the editor's.
std::string controlTags() {
    std::string text;
    forEachControlTag([&text](const char* name, uint32_t id) {
        text += "<control-tag name=\"" + std::string(name) + "\" tag=\"" + std::to_string(id) + "\"/>";
    });
    return text;
}

}  // namespace

const std::string& demoPanelXml() {
    static const std::string xml = [] {
        std::string text(kDemoPanelTemplate);
        replaceAll(text, "{{PANEL}}", panelPng());
        replaceAll(text, "{{ABOUT}}", aboutPng());
        replaceAll(text, "{{KNOBS}}", knobStripPng());
        replaceAll(text, "{{RED}}", redLampPng());
        replaceAll(text, "{{CONTROL_TAGS}}", controlTags());
        return text;
    }();
    return xml;
}

void registerDemoPanel() {
    const std::string& xml = demoPanelXml();
    VSTGUI::registerEmbeddedResource(kDemoPanelResource, xml.data(), xml.size());
}

}  // namespace Cobalt::UiDemo
