/*
 * Wraps a cairo ARGB32 image surface as a reference-counted bitmap that can be built from
 * in-memory PNG data. Extra representations for scales above 1 are named by resource, decoded on
 * first use and checked against the base size. getSurfaceFor picks the surface to draw for a
 * device scale, and getPixel reads back straight (not premultiplied) colours.
 */
#include "ui/Bitmap.h"

#include "ui/Resources.h"

#include <cairo.h>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace VSTGUI {
namespace {

struct PngReader {
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Cairo pulls the PNG in chunks through this callback. A request longer than what is left fails
// rather than reading past the buffer.
cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
    auto* reader = static_cast<PngReader*>(closure);
    if (reader->size - reader->position < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, reader->data + reader->position, length);
    reader->position += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

CBitmap::CBitmap(int32_t width, int32_t height)
    : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {}

CBitmap::CBitmap(cairo_surface_t* imageSurface) : surface(imageSurface) {}

CBitmap::~CBitmap() { cairo_surface_destroy(surface); }

SharedPointer<CBitmap> CBitmap::createFromPNG(const void* data, size_t size) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Data without the PNG signature is turned away before cairo sees it.
    if (data == nullptr || size < sizeof(kSignature) || std::memcmp(data, kSignature, sizeof(kSignature)) != 0)
        return {};
    PngReader reader{static_cast<const uint8_t*>(data), size, 0};
    cairo_surface_t* png = cairo_image_surface_create_from_png_stream(readPng, &reader);
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        return {};
    }
    // The bitmap takes over the surface and destroys it in its destructor. owned() adopts the
    // single reference a new object starts with.
    if (cairo_image_surface_get_format(png) == CAIRO_FORMAT_ARGB32) return owned(new CBitmap(png));
    // Bring every PNG to one pixel format so that drawing and probing need no cases.
    const int w = cairo_image_surface_get_width(png);
    const int h = cairo_image_surface_get_height(png);
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, png, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(png);
    return owned(new CBitmap(argb));
}

CCoord CBitmap::getWidth() const { return cairo_image_surface_get_width(surface); }

CCoord CBitmap::getHeight() const { return cairo_image_surface_get_height(surface); }

CColor CBitmap::getPixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= getWidth() || y >= getHeight()) return kTransparentCColor;
    cairo_surface_flush(surface);
    // Cairo's ARGB32 pixels are native-endian 32-bit words with alpha in the top byte and
    // premultiplied colour channels.
    const uint8_t* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    uint32_t pixel;
    std::memcpy(&pixel, row + 4 * x, 4);
    const uint32_t a = pixel >> 24;
    if (a == 0) return kTransparentCColor;
    // Premultiplication is undone with rounding: alpha 128 and stored 64 give (64 × 255 + 64) /
    // 128 = 128.
    auto unpremultiply = [a](uint32_t c) { return static_cast<uint8_t>((c * 255 + a / 2) / a); };
    return CColor(unpremultiply((pixel >> 16) & 0xff), unpremultiply((pixel >> 8) & 0xff), unpremultiply(pixel & 0xff),
                  static_cast<uint8_t>(a));
}

bool CBitmap::addRepresentation(double scale, const std::string& resourceName) {
    // Scales of 1 or less, NaN and scales already present are refused. The list is kept in
    // ascending order because getSurfaceFor returns the first version that is fine enough.
    if (!(scale > 1.)) return false;
    for (const Representation& version : representations)
        if (version.scale == scale) return false;
    representations.push_back({scale, resourceName, {}, false});
    std::sort(representations.begin(), representations.end(),
              [](const Representation& a, const Representation& b) { return a.scale < b.scale; });
    return true;
}

// The result is cached: a success is stored in decoded, and a failure sets unusable, so the
// resource is read at most once.
const CBitmap* CBitmap::decode(Representation& version) const {
    if (version.decoded || version.unusable) return version.decoded.get();
    std::string png;
    SharedPointer<CBitmap> picture;
    if (readResource(version.resourceName, png)) picture = createFromPNG(png.data(), png.size());
    // Whole pixels: a version may round its size to the nearest pixel, no further.
    if (!picture || std::abs(picture->getWidth() - getWidth() * version.scale) >= 1. ||
        std::abs(picture->getHeight() - getHeight() * version.scale) >= 1.) {
        version.unusable = true;
        return nullptr;
    }
    // The device scale makes cairo draw the larger picture at the base bitmap's logical size.
    cairo_surface_set_device_scale(picture->getSurface(), version.scale, version.scale);
    version.decoded = picture;
    return version.decoded.get();
}

const CBitmap* CBitmap::getRepresentation(double scale) const {
    // Only an exact scale match is returned, and nullptr is returned for unknown or unusable
    // scales.
    if (scale == 1.) return this;
    for (Representation& version : representations)
        if (version.scale == scale) return decode(version);
    return nullptr;
}

cairo_surface_t* CBitmap::getSurfaceFor(double deviceScale) const {
    // A little slack keeps float noise in the transform from picking a finer version at 1x.
    if (representations.empty() || deviceScale <= 1.001) return surface;
    const CBitmap* finest = nullptr;
    for (Representation& version : representations) {
        const CBitmap* picture = decode(version);
        if (picture == nullptr) continue;
        // With versions at 2 and 3, device scale 2.5 gives the 3 version and device scale 4 gives
        // the 3 version as the finest usable. The base surface is used when no version decodes.
        if (version.scale >= deviceScale - 0.001) return picture->getSurface();
        finest = picture;
    }
    return finest ? finest->getSurface() : surface;
}

bool CBitmap::savePNG(const std::string& path) const {
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace VSTGUI
