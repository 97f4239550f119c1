// cobalt-bitmaps: paints the editor's four bitmaps and writes them as PNG files into a folder.
//
//   cobalt-bitmaps <folder>
//
// writes Cobalt_Container.png, Cobalt_About_V0040.png, Knobs.png and Red.png. The build runs it
// and embeds the pictures into the user-interface description (see resources/CMakeLists.txt).
#include "tools/bitmaps/BitmapArt.h"
#include "tools/bitmaps/PaintKit.h"

#include <fontconfig/fontconfig.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: cobalt-bitmaps <folder>\n";
        return 2;
    }
    const std::string folder = argv[1];
    struct Picture {
        const char* file;
        cairo_surface_t* (*paint)();
    };
    const Picture pictures[] = {
        {"Cobalt_Container.png", bitmaps::paintContainer},
        {"Cobalt_About_V0040.png", bitmaps::paintAbout},
        {"Knobs.png", bitmaps::paintKnobStrip},
        {"Red.png", bitmaps::paintRedLed},
    };
    int status = 0;
    for (const Picture& picture : pictures) {
        cairo_surface_t* surface = picture.paint();
        const std::string path = folder + "/" + picture.file;
        const bool written = bitmaps::writePng(surface, path);
        cairo_surface_destroy(surface);
        if (!written) {
            std::cerr << "cobalt-bitmaps: cannot write " << path << '\n';
            status = 1;
            break;
        }
    }
    // Release the font caches of cairo and fontconfig, so that leak checkers (sanitizer builds
    // run this program as a build step) see a clean exit.
    cairo_debug_reset_static_data();
    FcFini();
    return status;
}
