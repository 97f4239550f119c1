// A picture held as a cairo image surface: film strips, backgrounds and off-screen renders.
#pragma once

#include "ui/Base.h"
#include "ui/Color.h"
#include "ui/Geometry.h"

#include <string>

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
    cairo_surface_t* getSurface() const { return surface; }

private:
    cairo_surface_t* surface;
};

}  // namespace VSTGUI
