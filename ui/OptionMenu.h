// A menu button: shows the chosen entry and opens a list of entries inside the frame.
#pragma once

#include "ui/ParamDisplay.h"
#include "ui/TextFit.h"

#include <string>
#include <vector>

namespace VSTGUI {

class CMenuItem : public CBaseObject {
public:
    explicit CMenuItem(std::string itemTitle) : title(std::move(itemTitle)) {}
    const std::string& getTitle() const { return title; }

private:
    std::string title;
};

/// Its value is the index of the chosen entry; the maximum follows the number of entries.
class COptionMenu : public CParamDisplay {
public:
    COptionMenu(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
                CBitmap* background = nullptr, int32_t style = 0);

    /// Appends an entry (or inserts it at `index`); returns it.
    CMenuItem* addEntry(UTF8StringPtr title, int32_t index = -1);
    bool removeEntry(int32_t index);
    bool removeAllEntry();
    int32_t getNbEntries() const { return static_cast<int32_t>(entries.size()); }
    CMenuItem* getEntry(int32_t index) const;
    /// Chooses an entry without notifying anyone.
    bool setCurrent(int32_t index, bool countSeparator = true);
    int32_t getCurrentIndex(bool countSeparator = false) const;
    CMenuItem* getCurrent() const { return getEntry(getCurrentIndex()); }

    /// True while the list is open.
    bool isPopupOpen() const;
    /// Opens the list (as a click does).
    bool popup();

    /// The box the chosen entry's text is fitted into: the view less its padding and the arrow.
    CRect getTextBox() const;
    /// How `text` is drawn in the text box through `context`'s transform: a smaller size of the
    /// menu's font where the whole text does not fit (never below kMinimumTextSize).
    TextFit fitEntryText(CDrawContext& context, const std::string& text) const;
    /// The smallest size a fitted entry text is drawn at, in pixels at zoom 1.
    static constexpr CCoord kMinimumTextSize = 7.;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;

    /// Called by the list when the user picks an entry: one edit that sets the value.
    void selectByUser(int32_t index);

protected:
    std::string getDisplayText() const override;

private:
    void updateRange();
    /// Size of the arrow's half width.
    CCoord arrowSize() const;

    std::vector<SharedPointer<CMenuItem>> entries;
};

}  // namespace VSTGUI
