/*
 * Captures a window's pixels into a PNG file through cairo. keepWindowContents redirects the
 * window off-screen when Composite 0.2 or newer is present, so windowImage can read the window's
 * own pixmap and falls back to reading the window on screen otherwise. A temporary X error handler
 * turns failed reads into a null image. saveWindowScreenshot converts each pixel through the
 * image's channel masks into cairo's RGB24 layout.
 */
#include "host/window/Screenshot.h"

#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <cairo.h>
#include <cstdint>

namespace Cobalt::Host {
namespace {

/// Scales a channel read through `mask` to 0 … 255.
uint32_t channel(unsigned long pixel, unsigned long mask) {
    // The shift finds the mask's lowest set bit. For a red mask of 0xf800 the shift is 11 and the
    // maximum 31, so 31 gives 255 and 16 gives 131.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const unsigned long maximum = mask >> shift;
    return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / maximum);
}

// Shared between the error handler and windowImage; the handler is process-wide while it is
// installed.
bool imageFailed = false;

int noteImageError(Display*, XErrorEvent*) {
    imageFailed = true;
    return 0;
}

bool hasComposite(Display* display) {
    // minor starts at 2 to ask for version 0.2, which XCompositeNameWindowPixmap needs.
    int event = 0, error = 0, major = 0, minor = 2;
    return XCompositeQueryExtension(display, &event, &error) && XCompositeQueryVersion(display, &major, &minor) &&
           (major > 0 || minor >= 2);
}

/// The window's pixels: from its off-screen picture where the server keeps one, else from the screen.
XImage* windowImage(Display* display, Window window, const XWindowAttributes& attributes) {
    // Flushes earlier requests so their errors do not reach the temporary handler.
    XSync(display, False);
    imageFailed = false;
    XErrorHandler previous = XSetErrorHandler(noteImageError);
    XImage* image = nullptr;
    Pixmap contents = hasComposite(display) ? XCompositeNameWindowPixmap(display, window) : None;
    // Makes any error from naming the pixmap arrive before the flag is read.
    XSync(display, False);
    if (contents != None && !imageFailed)
        image = XGetImage(display, contents, 0, 0, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (contents != None) XFreePixmap(display, contents);
    XSync(display, False);
    if (image == nullptr) {
        imageFailed = false;
        image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        XSync(display, False);
    }
    XSetErrorHandler(previous);
    // An error during either read discards the image.
    if (imageFailed && image) {
        XDestroyImage(image);
        image = nullptr;
    }
    // An image of a pixmap knows no visual: its channels are the window's.
    if (image && image->red_mask == 0 && image->green_mask == 0 && image->blue_mask == 0) {
        image->red_mask = attributes.visual->red_mask;
        image->green_mask = attributes.visual->green_mask;
        image->blue_mask = attributes.visual->blue_mask;
    }
    return image;
}

}  // namespace

void keepWindowContents(Display* display, Window window) {
    if (hasComposite(display)) XCompositeRedirectWindow(display, window, CompositeRedirectAutomatic);
}

bool saveWindowScreenshot(Display* display, Window window, const std::string& path) {
    XWindowAttributes attributes;
    // A window that is not viewable has no contents to read.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
    XImage* image = windowImage(display, window, attributes);
    if (image == nullptr) return false;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, attributes.width, attributes.height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows may be padded, so each row is addressed through the stride rather than width × 4.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < attributes.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            row[x] = (channel(pixel, image->red_mask) << 16) | (channel(pixel, image->green_mask) << 8) |
                     channel(pixel, image->blue_mask);
        }
    }
    // Required after writing to the surface's data directly.
    cairo_surface_mark_dirty(surface);
    XDestroyImage(image);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

}  // namespace Cobalt::Host
