// A view with a value that the user edits: tag, range, default, listeners and edit gestures.
#pragma once

#include "ui/IController.h"
#include "ui/View.h"

#include <vector>

namespace VSTGUI {

class CControl : public CView {
public:
    CControl(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1, CBitmap* background = nullptr);
    ~CControl() override;

    // value; setting it never notifies anyone, it only redraws
    /// Sets the value, clamped to min … max.
    virtual void setValue(float value);
    virtual float getValue() const { return value; }
    /// Sets the value from 0 … 1 across min … max.
    virtual void setValueNormalized(float normalized);
    virtual float getValueNormalized() const;
    virtual void setMin(float newMin) { minValue = newMin; }
    virtual float getMin() const { return minValue; }
    virtual void setMax(float newMax) { maxValue = newMax; }
    virtual float getMax() const { return maxValue; }
    float getRange() const { return maxValue - minValue; }
    /// The value the reset gesture (ctrl-click, double-click) restores.
    virtual void setDefaultValue(float newDefault) { defaultValue = newDefault; }
    virtual float getDefaultValue() const { return defaultValue; }
    /// Normalised step of one wheel notch.
    void setWheelInc(float increment) { wheelInc = increment; }
    float getWheelInc() const { return wheelInc; }

    // identity and listeners
    /// Changes the tag, telling the listener before (controlTagWillChange) and after (controlTagDidChange).
    virtual void setTag(int32_t tag);
    int32_t getTag() const { return tag; }
    virtual void setListener(IControlListener* newListener) { listener = newListener; }
    IControlListener* getListener() const { return listener; }
    /// Adds a listener that hears every notification after the main listener.
    void registerControlListener(IControlListener* subListener);
    void unregisterControlListener(IControlListener* subListener);

    // edit gestures
    /// Starts a user edit (nestable); listeners hear controlBeginEdit.
    virtual void beginEdit();
    /// Ends a user edit; listeners hear controlEndEdit.
    virtual void endEdit();
    /// True while the user is editing the control (between beginEdit and endEdit).
    bool isEditing() const { return editing > 0; }
    /// Tells the listener and the sub-listeners that the value changed.
    virtual void valueChanged();
    /// Leaving the frame ends an edit still in progress (its listeners hear controlEndEdit).
    bool removed(CView* parent) override;

protected:
    /// Offers a click with modifiers to the listener; true when it took the click.
    bool checkModifierClicked(const CButtonState& buttons);
    /// Resets to the default value on ctrl-click or double-click, as one edit; true when it did.
    bool checkDefaultValue(const CButtonState& buttons);
    /// Sets the value and, when it changed, notifies, inside an edit gesture.
    void setValueByUser(float value);

    float value{0.f};
    float minValue{0.f};
    float maxValue{1.f};
    float defaultValue{0.5f};
    float wheelInc{0.1f};

private:
    template <typename Call>
    void notifyListeners(Call call);

    IControlListener* listener;
    int32_t tag;
    int32_t editing{0};
    std::vector<IControlListener*> subListeners;
};

}  // namespace VSTGUI
