/*
 * Builds the demo panel's description once, by filling the placeholders in the embedded template
 * with picture data, and registers that text as an embedded resource.
 */
#include "ui/demo/DemoPanel.h"

#include "ui/Resources.h"
#include "ui/demo/DemoArt.h"

namespace Cobalt::UiDemo {

/// The description as written in DemoPanel.uidesc (embedded by the build).
extern const char* const kDemoPanelTemplate;

namespace {

void replaceAll(std::string& text, const std::string& marker, const std::string& value) {
    // The search resumes after the inserted value, so a value that itself contains the marker is
    // not replaced again.
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
}

}  // namespace

const std::string& demoPanelXml() {
    // Built on the first call only. The string lives until the program ends, so the pointer passed
    // to registerEmbeddedResource stays valid.
    static const std::string xml = [] {
        std::string text(kDemoPanelTemplate);
        replaceAll(text, "{{PANEL}}", panelPng());
        replaceAll(text, "{{ABOUT}}", aboutPng());
        replaceAll(text, "{{KNOBS}}", knobStripPng());
        replaceAll(text, "{{RED}}", redLampPng());
        return text;
    }();
    return xml;
}

void registerDemoPanel() {
    const std::string& xml = demoPanelXml();
    VSTGUI::registerEmbeddedResource(kDemoPanelResource, xml.data(), xml.size());
}

}  // namespace Cobalt::UiDemo
