// A picture held as a cairo image surface: film strips, backgrounds and off-screen renders.
#pragma once

#include "ui/Base.h"
#include "ui/Color.h"
#include "ui/Geometry.h"

#include <cstdint>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CBitmap : public CBaseObject {
public:
    /// A blank (transparent) bitmap of whole pixels.
    CBitmap(int32_t width, int32_t height);
    /// Adopts a cairo image surface (ARGB32).
    explicit CBitmap(cairo_surface_t* imageSurface);
    ~CBitmap() override;

    /// Decodes PNG bytes; null when they are not a PNG.
    static SharedPointer<CBitmap> createFromPNG(const void* data, size_t size);

    CCoord getWidth() const;
    CCoord getHeight() const;
    /// The colour at a pixel (not premultiplied); transparent black outside the bitmap.
    CColor getPixel(int32_t x, int32_t y) const;
    /// Writes the bitmap as a PNG file.
    bool savePNG(const std::string& path) const;
    /// The picture at its own resolution (one pixel per unit).
    cairo_surface_t* getSurface() const { return surface; }

    // ---- high-resolution versions (HiDPI screens and zoomed frames) ---------------------------------
    /// Adds the same picture drawn at `scale` (> 1) pixels per unit, a PNG read from the resource
    /// `resourceName` (see readResource) when a drawing first needs it; kept only when its size is
    /// `scale` times this bitmap's, to the pixel. False for a scale not above 1 or already present.
    bool addRepresentation(double scale, const std::string& resourceName);
    /// The version of exactly that scale (1 is this bitmap itself), read and decoded; null when
    /// there is none or it is unusable.
    const CBitmap* getRepresentation(double scale) const;
    /// The surface to draw where one unit spans `deviceScale` device pixels: the version of the
    /// smallest scale that is not coarser than the device, else the finest usable one, else this
    /// bitmap's. Its cairo device scale makes it cover this bitmap's size in user space.
    cairo_surface_t* getSurfaceFor(double deviceScale) const;

private:
    /// A finer version: where to read it until first needed, then the picture (or nothing).
    struct Representation {
        double scale;
        std::string resourceName;
        SharedPointer<CBitmap> decoded;
        bool unusable{false};
    };
    const CBitmap* decode(Representation& version) const;

    cairo_surface_t* surface;
    /// Finer versions by ascending scale.
    mutable std::vector<Representation> representations;
};

}  // namespace VSTGUI
