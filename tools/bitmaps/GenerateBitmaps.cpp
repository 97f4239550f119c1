// cobalt-bitmaps: paints the editor's four bitmaps and writes them as PNG files into a folder.
//
//   cobalt-bitmaps <folder>
//
// writes Cobalt_Container.png, Cobalt_About_V0040.png, Knobs.png and Red.png, and each again at
// twice the resolution for HiDPI screens (Cobalt_Container@2x.png …). The build runs it and embeds
// the pictures into the user-interface description (see resources/CMakeLists.txt).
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
        const char* name;
        cairo_surface_t* (*paint)(double scale);
    };
    const Picture pictures[] = {
        {"Cobalt_Container", bitmaps::paintContainer},
        {"Cobalt_About_V0040", bitmaps::paintAbout},
        {"Knobs", bitmaps::paintKnobStrip},
        {"Red", bitmaps::paintRedLed},
    };
    struct Resolution {
        double scale;
        const char* suffix;
    };
    const Resolution resolutions[] = {{1.0, ".png"}, {2.0, "@2x.png"}};
    int status = 0;
    for (const Picture& picture : pictures) {
        for (const Resolution& resolution : resolutions) {
            cairo_surface_t* surface = picture.paint(resolution.scale);
            const std::string path = folder + "/" + picture.name + resolution.suffix;
            const bool written = bitmaps::writePng(surface, path);
            cairo_surface_destroy(surface);
            if (!written) {
                std::cerr << "cobalt-bitmaps: cannot write " << path << '\n';
                status = 1;
            }
        }
    }
    // Release the font caches of cairo and fontconfig, so that leak checkers (sanitizer builds
    // run this program as a build step) see a clean exit.
    cairo_debug_reset_static_data();
    FcFini();
    return status;
}
