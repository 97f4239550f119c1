// The demo panel description with its generated pictures, as an embedded resource.
#pragma once

#include <string>

namespace Cobalt::UiDemo {

/// The resource name under which registerDemoPanel() puts the description.
constexpr const char* kDemoPanelResource = "DemoPanel.uidesc";

/// The description text with the pictures filled in (made once).
const std::string& demoPanelXml();
/// Registers the description as the embedded resource kDemoPanelResource.
void registerDemoPanel();

}  // namespace Cobalt::UiDemo
