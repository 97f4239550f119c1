// The editor's four bitmaps. Each function paints a new ARGB32 cairo image surface that the
// caller destroys, at `scale` pixels per unit (1 for the sizes below, 2 for the HiDPI versions,
// twice as wide and high); the same build always paints the same pixels.
#pragma once

#include <cairo.h>

namespace bitmaps {

/// "Cobalt_Container", 890 x 504: the amplifier panel behind pages 0 to 10. The controls sit on a
/// brushed plate (y 190..452); the logo band above and the strip below stay free of them.
cairo_surface_t* paintContainer(double scale);
/// "Cobalt_About_V0040", 890 x 504: the about page with product, vendor and version.
cairo_surface_t* paintAbout(double scale);
/// "Knobs", 64 x 4032: 63 frames of 64 x 64 stacked top to bottom; the pointer turns clockwise
/// from 135 degrees (7:30, frame 0) through 270 degrees to 45 degrees (4:30, frame 62).
cairo_surface_t* paintKnobStrip(double scale);
/// "Red", 16 x 32: a red LED, off in the upper 16 x 16 frame and lit in the lower one.
cairo_surface_t* paintRedLed(double scale);

/// Frames of the knob strip and their size.
constexpr int knobFrames = 63;
constexpr int knobSize = 64;

}  // namespace bitmaps
