// Mouse and keyboard event types passed from the platform to the views.
#pragma once

#include <cstdint>

namespace VSTGUI {

/// Mouse buttons and modifier keys held during an event.
enum CButton : int32_t {
    kLButton = 1 << 1,
    kMButton = 1 << 2,
    kRButton = 1 << 3,
    kShift = 1 << 4,
    kControl = 1 << 5,
    kAlt = 1 << 6,
    kApple = 1 << 7,
    kDoubleClick = 1 << 8,
};

/// Modifier that selects fine movement (knob drag and wheel).
constexpr int32_t kZoomModifier = kShift;
/// Modifier that resets a control to its default value on click.
constexpr int32_t kDefaultValueModifier = kControl;

class CButtonState {
public:
    CButtonState(int32_t state = 0) : bits(state) {}
    int32_t operator()() const { return bits; }
    CButtonState operator&(int32_t mask) const { return CButtonState(bits & mask); }
    bool operator==(const CButtonState& other) const { return bits == other.bits; }
    bool operator!=(const CButtonState& other) const { return bits != other.bits; }
    explicit operator bool() const { return bits != 0; }
    /// True for the left button alone among the buttons.
    bool isLeftButton() const { return (bits & (kLButton | kMButton | kRButton)) == kLButton; }
    bool isRightButton() const { return (bits & kRButton) != 0; }
    bool isDoubleClick() const { return (bits & kDoubleClick) != 0; }
    /// The modifier keys only.
    int32_t getModifierState() const { return bits & (kShift | kControl | kAlt | kApple); }

private:
    int32_t bits;
};

enum CMouseEventResult {
    kMouseEventNotImplemented = 0,
    kMouseEventHandled,
    kMouseEventNotHandled,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents,
    kMouseMoveEventHandledButDontNeedMoreEvents,
};

enum CMouseWheelAxis { kMouseWheelAxisX = 0, kMouseWheelAxisY };

/// Keys without a character.
enum VirtualKey : uint8_t {
    VKEY_BACK = 1,
    VKEY_TAB,
    VKEY_RETURN,
    VKEY_ESCAPE,
    VKEY_SPACE,
    VKEY_END,
    VKEY_HOME,
    VKEY_LEFT,
    VKEY_UP,
    VKEY_RIGHT,
    VKEY_DOWN,
    VKEY_DELETE,
    VKEY_ENTER,
};

enum KeyModifier : uint8_t {
    MODIFIER_SHIFT = 1 << 0,
    MODIFIER_ALTERNATE = 1 << 1,
    MODIFIER_COMMAND = 1 << 2,
    MODIFIER_CONTROL = 1 << 3,
};

/// One key press: a Unicode character or a virtual key, and the modifiers.
struct VstKeyCode {
    int32_t character{0};
    uint8_t virt{0};
    uint8_t modifier{0};
};

}  // namespace VSTGUI
