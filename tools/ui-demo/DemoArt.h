// Procedural pictures for the demo panel, as base64 PNG text ready for a description.
#pragma once

#include <string>

namespace Cobalt::UiDemo {

/// 63 knob pictures of 64 × 64 stacked top to bottom (minimum at the top).
std::string knobStripPng();
/// A 16 × 32 lamp: off above, on below.
std::string redLampPng();
/// The 890 × 504 panel behind every page.
std::string panelPng();
/// The 890 × 504 picture of the about page.
std::string aboutPng();

}  // namespace Cobalt::UiDemo
