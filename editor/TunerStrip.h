// The tuner's needle: a strip from −50 to +50 cents with a mark for the deviation of the note shown.
#pragma once

#include "editor/ControlBinding.h"
#include "ui/Control.h"

namespace VSTGUI {

/// Created for a view with custom-view-name "TunerStrip"; its control tag is the tuner's cents
/// output (−50 … +50, shown through its normalised value), `noteTag` the note output, whose binding
/// says whether a note is shown at all (no needle without one). It draws a dark strip with ticks at
/// every 10 cents and a needle, green within 2 cents of the note, amber beyond. It takes no input.
/// User-interface thread; the editor's refresh timer sets its value and redraws it.
class CTunerStrip : public CControl {
public:
    static constexpr float inTuneCents = 2.f;  ///< the needle turns green this close

    /// A strip bound to `tag` (the cents output) through `listener`; `lookup` finds the note's binding.
    CTunerStrip(const CRect& size, IControlListener* listener, int32_t tag, const BindingLookup& lookup,
                int32_t noteTag);

    /// Whether the needle shows: a note is shown.
    bool showsNeedle() const;
    /// Paints the strip, its ticks and (when a note shows) the needle.
    void draw(CDrawContext* context) override;
    /// Not handled: the strip only shows.
    CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override { return kMouseEventNotHandled; }

private:
    const BindingLookup& bindings;
    int32_t noteTag;
};

}  // namespace VSTGUI
