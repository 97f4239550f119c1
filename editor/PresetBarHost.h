// What the preset bar asks of the plug-in it belongs to: the factory presets, the whole state, the
// values that make the sound and the meters (user-interface thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class LevelMeters;

namespace VSTGUI {

/// One factory preset as the menu lists it.
struct FactoryPresetEntry {
    std::string name;
    std::string category;     ///< empty for the first, "Factory Preset"
    std::string description;  ///< one line on the sound
};

/// A parameter's normalised value, by control id.
using SoundValues = std::vector<std::pair<std::uint32_t, double>>;

/// The preset the bar shows, with the values it had when it was chosen (for the modified marker).
struct ShownPreset {
    std::string name;
    int factoryIndex = -1;  ///< the program when it is a factory preset, else -1
    std::string userPath;   ///< the file when it is a user preset
    SoundValues reference;  ///< the sound's values right after it was chosen
};

/// One of the two A/B slots: a whole state and the preset it was.
struct ComparisonSlot {
    bool filled = false;
    std::vector<std::uint8_t> component;
    std::vector<std::uint8_t> controller;
    ShownPreset preset;
};

/// What the bar keeps between openings of the editor window (it lives as long as the plug-in).
struct PresetBarSession {
    bool started = false;  ///< false until the bar first showed a preset
    ShownPreset shown;
    ComparisonSlot slots[2];
    int activeSlot = 0;    ///< 0 A, 1 B
    bool clipLit = false;  ///< the clip light, lit until the player clicks it (also while the window is closed)
};

/// Implemented by the plug view for its format; all on the user-interface thread.
class IPresetBarHost {
public:
    virtual std::vector<FactoryPresetEntry> factoryPresets() const = 0;
    /// The program the host or the bar chose last.
    virtual int currentFactoryPreset() const = 0;
    /// Chooses a factory preset as the host's program change does, and tells the host.
    virtual void selectFactoryPreset(int index) = 0;
    /// The plain values a factory preset sets, by control id.
    virtual std::vector<std::pair<std::uint32_t, double>> factoryPresetValues(int index) const = 0;
    /// The normalised value a plain value of a parameter has (for comparing with a preset).
    virtual double normalizedOf(std::uint32_t id, double plain) const = 0;
    /// Every parameter that shapes the sound (not the page, zoom, bypass or read-only outputs), with
    /// a last entry that changes whenever a user cabinet impulse does.
    virtual SoundValues soundValues() const = 0;
    /// The component state (the project chunk) and the controller state.
    virtual std::vector<std::uint8_t> componentState() const = 0;
    virtual std::vector<std::uint8_t> controllerState() const = 0;
    /// Loads a whole state as a project does, keeping the page shown, the zoom and bypass, and tells
    /// the host that values changed. On failure (the bytes do not load) nothing changes: empty on
    /// success, else the reason.
    virtual std::string restoreState(const std::vector<std::uint8_t>& component,
                                     const std::vector<std::uint8_t>& controller) = 0;
    /// The class id that preset files of this plug-in carry (32 hex digits).
    virtual std::string presetClassId() const = 0;
    /// Where the player's presets live.
    virtual std::string userPresetFolder() const = 0;
    /// The published levels, or null.
    virtual LevelMeters* levelMeters() const = 0;
    /// The bar's memory between openings of the window.
    virtual PresetBarSession& presetBarSession() = 0;

protected:
    ~IPresetBarHost() = default;
};

}  // namespace VSTGUI
