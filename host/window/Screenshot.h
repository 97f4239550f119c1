// Capturing what an X11 window shows (its child windows included) as a PNG file.
#pragma once

#include <X11/Xlib.h>
#include <string>

namespace Cobalt::Host {

/// Reads the window's pixels from the server and writes them as PNG; false on failure.
bool saveWindowScreenshot(Display* display, Window window, const std::string& path);

}  // namespace Cobalt::Host
