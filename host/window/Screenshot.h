// Capturing what an X11 window shows (its child windows included) as a PNG file.
#pragma once

#include <X11/Xlib.h>
#include <string>

namespace Cobalt::Host {

/// Keeps the window's contents, its child windows included, in an off-screen picture of the X
/// server (the Composite extension), so that a screenshot holds all of it even where the window
/// runs past the edge of the screen (an editor at twice its size on a small screen). Does nothing
/// on a server without the extension. Call once, before mapping the window.
void keepWindowContents(Display* display, Window window);

/// Reads the window's pixels from the server and writes them as PNG; false on failure (an X error
/// included: it never ends the process).
bool saveWindowScreenshot(Display* display, Window window, const std::string& path);

}  // namespace Cobalt::Host
