// Points, rectangles and the frame's scale transform, in pixels as doubles.
#pragma once

#include <algorithm>
#include <cmath>

namespace VSTGUI {

using CCoord = double;

struct CPoint {
    CCoord x{0.};
    CCoord y{0.};

    constexpr CPoint() = default;
    constexpr CPoint(CCoord px, CCoord py) : x(px), y(py) {}
    // Returns the point itself so calls can be chained.
    CPoint& offset(CCoord dx, CCoord dy) {
        x += dx;
        y += dy;
        return *this;
    }
    CPoint operator+(const CPoint& p) const { return {x + p.x, y + p.y}; }
    CPoint operator-(const CPoint& p) const { return {x - p.x, y - p.y}; }
    bool operator==(const CPoint& p) const { return x == p.x && y == p.y; }
    bool operator!=(const CPoint& p) const { return !(*this == p); }
};

// Right and bottom are exclusive edges. A rectangle with zero or negative width or height counts
// as empty.
struct CRect {
    CCoord left{0.};
    CCoord top{0.};
    CCoord right{0.};
    CCoord bottom{0.};

    constexpr CRect() = default;
    constexpr CRect(CCoord l, CCoord t, CCoord r, CCoord b) : left(l), top(t), right(r), bottom(b) {}
    /// Rectangle from its top-left corner and its size.
    constexpr CRect(const CPoint& origin, const CPoint& size)
        : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y) {}

    CCoord getWidth() const { return right - left; }
    CCoord getHeight() const { return bottom - top; }
    CRect& setWidth(CCoord w) {
        right = left + w;
        return *this;
    }
    CRect& setHeight(CCoord h) {
        bottom = top + h;
        return *this;
    }
    CPoint getTopLeft() const { return {left, top}; }
    CPoint getSize() const { return {getWidth(), getHeight()}; }
    CPoint getCenter() const { return {(left + right) / 2., (top + bottom) / 2.}; }
    bool isEmpty() const { return right <= left || bottom <= top; }

    CRect& offset(CCoord dx, CCoord dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    // Moves the rectangle without changing its size.
    CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    // Negative values grow the rectangle; extend relies on this.
    CRect& inset(CCoord dx, CCoord dy) {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    CRect& extend(CCoord dx, CCoord dy) { return inset(-dx, -dy); }
    /// True when the point lies inside (right and bottom edges excluded).
    bool pointInside(const CPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool rectOverlap(const CRect& r) const {
        // Strict comparisons: (0, 0, 10, 10) and (10, 0, 20, 10) do not overlap, and an empty
        // rectangle never overlaps anything.
        return r.left < right && r.right > left && r.top < bottom && r.bottom > top;
    }
    /// Shrinks this rectangle to its intersection with `r` (empty when they do not meet).
    CRect& bound(const CRect& r) {
        left = std::max(left, r.left);
        top = std::max(top, r.top);
        // Right and bottom are kept from falling below left and top, so rectangles that do not
        // meet give a zero-size result, e.g. (0, 0, 10, 10) bounded by (20, 0, 30, 10) gives (20,
        // 0, 20, 10).
        right = std::max(left, std::min(right, r.right));
        bottom = std::max(top, std::min(bottom, r.bottom));
        return *this;
    }
    /// Grows this rectangle to cover `r` too.
    CRect& unite(const CRect& r) {
        if (r.isEmpty()) return *this;
        // An empty rectangle such as a default CRect simply takes `r`, so a union can start from
        // CRect().
        if (isEmpty()) return *this = r;
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
        return *this;
    }
    /// Rounds outwards to whole pixels.
    CRect& makeIntegral() {
        // For example, (1.5, 2.2, 3.1, 4.0) becomes (1, 2, 4, 4).
        left = std::floor(left);
        top = std::floor(top);
        right = std::ceil(right);
        bottom = std::ceil(bottom);
        return *this;
    }
    bool operator==(const CRect& r) const {
        return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
    }
    bool operator!=(const CRect& r) const { return !(*this == r); }
};

/// Scale and translation (no rotation): what the frame's zoom needs.
struct CGraphicsTransform {
    double m11{1.};
    double m22{1.};
    double dx{0.};
    double dy{0.};

    CGraphicsTransform& scale(double sx, double sy) {
        m11 *= sx;
        m22 *= sy;
        // The offset is scaled too, so a scale applies after an earlier translate: translate(10,
        // 0) and then scale(2, 2) gives dx 20.
        dx *= sx;
        dy *= sy;
        return *this;
    }
    CGraphicsTransform& translate(double tx, double ty) {
        dx += tx;
        dy += ty;
        return *this;
    }
    CPoint& transform(CPoint& p) const {
        p.x = p.x * m11 + dx;
        p.y = p.y * m22 + dy;
        return p;
    }
    CRect& transform(CRect& r) const {
        CPoint a{r.left, r.top};
        CPoint b{r.right, r.bottom};
        transform(a);
        transform(b);
        // The corners are reordered, so a negative scale still gives left < right.
        r = CRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
        return r;
    }
    /// The transform that undoes this one (scale factors must not be zero).
    CGraphicsTransform inverse() const { return {1. / m11, 1. / m22, -dx / m11, -dy / m22}; }
    bool isInvariant() const { return m11 == 1. && m22 == 1. && dx == 0. && dy == 0.; }
    bool operator==(const CGraphicsTransform& t) const {
        // Values are compared exactly; setTransform relies on this to skip unchanged transforms.
        return m11 == t.m11 && m22 == t.m22 && dx == t.dx && dy == t.dy;
    }
};

}  // namespace VSTGUI
