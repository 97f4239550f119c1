// The preset bar's meters: the input and output level of each channel with a peak hold, and the
// clip light (user-interface thread; the editor's refresh timer feeds them).
#pragma once

#include "ui/Control.h"
#include "ui/View.h"

#include <array>

namespace VSTGUI {

/// Two pairs of horizontal bars, input left and right, then output left and right, from −60 to +6 dBFS,
/// each with the highest level of the last moments as a line (the peak hold).
class CLevelMeterView : public CView {
public:
    static constexpr double floorDb = -60.0;      ///< the bars' left end
    static constexpr double ceilingDb = 6.0;      ///< their right end
    static constexpr double fallDbPerTick = 1.5;  ///< how fast a bar falls back (30 dB/s at 50 ms ticks)
    static constexpr int holdTicks = 30;          ///< how long a peak holds before it falls (1.5 s)
    static constexpr int channelCount = 4;        ///< input L, input R, output L, output R

    explicit CLevelMeterView(const CRect& size);

    /// One tick: the peaks (linear magnitudes) measured since the last tick, in channel order.
    void update(const std::array<float, channelCount>& peaks);
    /// The level a bar shows, in dBFS (floorDb when silent).
    double levelDb(int channel) const { return level[static_cast<size_t>(channel)]; }
    /// The held peak, in dBFS (floorDb when silent).
    double holdDb(int channel) const { return hold[static_cast<size_t>(channel)]; }
    /// A magnitude in dBFS, never below floorDb.
    static double toDb(float magnitude);

    void draw(CDrawContext* context) override;

private:
    std::array<double, channelCount> level;
    std::array<double, channelCount> hold;
    std::array<int, channelCount> holdLeft{};
};

/// A light that comes on when told of a clip and stays on until it is clicked.
class CClipLight : public CControl {
public:
    explicit CClipLight(const CRect& size);
    /// Lights it (a clip was seen); it stays lit.
    void latch();
    bool isLit() const { return getValue() > 0.5f; }
    void draw(CDrawContext* context) override;
    /// A click puts it out.
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
};

}  // namespace VSTGUI
