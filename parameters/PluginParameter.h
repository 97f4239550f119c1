// One control of the plug-in: its declaration, its current value (an atomic float) and the core
// member it drives.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "parameters/Tapers.h"

/// What a parameter holds and how it is shown.
enum ParameterKind : int32_t {
    kindFloat = 0,
    kindDouble = 1,
    kindInt = 2,          ///< shown without decimals
    kindStringList = 3,   ///< value is an entry index
    kindMeter = 4,        ///< output-only, read back from its bound variable
    kindDisplayOnly = 5,  ///< output-only
};

/// Type of the core member a parameter writes.
enum BoundKind : int32_t {
    boundFloat = 0,
    boundDouble = 1,
    boundInt = 2,
};

/// What a parameter is to the host and to the saved state, beyond its kind (bits, combined with |).
enum ParameterFlag : uint32_t {
    flagNone = 0,
    flagExtension = 1u << 0,       ///< an extension's control: saved in the extension block, not the chunk
    flagOutput = 1u << 1,          ///< read-only: written by the processor, shown by the host, never saved
    flagNotAutomatable = 1u << 2,  ///< the host may not automate it
};

static_assert(std::atomic<float>::is_always_lock_free, "bound floats must be lock-free words");
static_assert(std::atomic<double>::is_always_lock_free, "bound doubles must be lock-free words");
static_assert(std::atomic<int32_t>::is_always_lock_free, "bound ints must be lock-free words");

/// An auxiliary attribute: an 8-byte value area and its attribute id.
struct ParameterAttribute {
    uint8_t value[8] = {};
    uint32_t attributeID = 0;

    /// An attribute whose value area is cleared and holds `number` in its first four bytes.
    static ParameterAttribute fromUnsigned(uint32_t attributeID, uint32_t number) noexcept;
    /// The unsigned number held in the first four bytes.
    uint32_t unsignedValue() const noexcept;
};

/// One control: declaration, current plain value and bound core variable.
/// Values are plain (control units, or an entry index for lists) unless the name says normalised.
class PluginParameter {
public:
    // ---- construction ---------------------------------------------------------------------------
    /// Id 0xFFFFFFFF, name "ControlName", units "Units", kindDouble 0..1, linear, precision 2.
    PluginParameter();
    /// A continuous control; the value starts at `defaultValue` (as float).
    PluginParameter(uint32_t controlID, std::string name, std::string units, ParameterKind kind, double minimum,
                    double maximum, double defaultValue, ValueTaper taper, uint32_t precision);
    /// A string list: `listText` split at every ",", range 0..entries-1, default the index of the
    /// first entry equal to `defaultEntry` (0 when none is).
    PluginParameter(uint32_t controlID, std::string name, const std::string& listText, const std::string& defaultEntry);
    /// Copies the declaration and the value; never the bound variable or the attributes.
    PluginParameter(const PluginParameter& other);
    /// Same rule as the copy constructor; this object keeps its own binding and attributes.
    PluginParameter& operator=(const PluginParameter& other);
    ~PluginParameter() = default;

    // ---- values (any thread; one atomic float store or load) -----------------------------------
    /// Stores a plain value (not clamped).
    void setPlainValue(double plain) noexcept;
    /// The value widened to double.
    double getPlainValue() const noexcept;
    /// Maps a normalised value to plain (linear when `applyTaper` is false), stores it as
    /// setPlainValue does and returns the unrounded plain value.
    double setNormalizedValue(double normalized, bool applyTaper) noexcept;
    /// The plain value of a normalised one (linear when `applyTaper` is false), nothing stored.
    double plainOf(double normalized, bool applyTaper) const noexcept;
    /// The value mapped to normalised (linear when `applyTaper` is false).
    double getNormalizedValue(bool applyTaper) const noexcept;
    /// The default mapped to normalised through the taper.
    double getNormalizedDefault() const noexcept;

    // ---- text (UI thread; allocates) ---------------------------------------------------------------
    /// The value as text: the entry for a list; otherwise fixed-point truncated to the precision,
    /// a blank and the units.
    std::string getDisplayString() const;
    /// The entry at `index`, empty when out of range.
    std::string getListEntry(uint32_t index) const;
    /// Index of the first entry equal to `text`, -1 when none.
    int findListEntry(const std::string& text) const noexcept;
    /// Rebuilds the list text from the entries.
    void joinListEntries();

    // ---- bound variable (audio thread, editor thread) -------------------------------------------
    /// Binds a double member and writes the current value into it at once (null unbinds).
    void bindVariable(std::atomic<double>* variable) noexcept;
    /// Binds a float member and writes the current value into it at once (null unbinds).
    void bindVariable(std::atomic<float>* variable) noexcept;
    /// Binds an int member (receives the truncated value) and writes it at once (null unbinds).
    void bindVariable(std::atomic<int32_t>* variable) noexcept;
    /// Writes the value into the bound variable; false when nothing is bound.
    bool writeBoundVariable() const noexcept;
    /// Writes `plain`, rounded as the stored value would be, into the bound variable without
    /// storing it; false when nothing is bound.
    bool writeBoundVariable(double plain) const noexcept;
    /// Whether the bound variable holds something other than the stored value, as writeBoundVariable()
    /// would write it (a double variable holding a value that narrows to the stored float holds it);
    /// false when nothing is bound.
    bool boundVariableDiffers() const noexcept;
    /// Reads the bound variable widened to double; false when nothing is bound.
    bool readBoundVariable(double& out) const noexcept;
    /// True when a core member is bound.
    bool hasBoundVariable() const noexcept { return boundAddress != nullptr; }
    /// Type of the bound member (meaningful only when one is bound).
    BoundKind getBoundKind() const noexcept { return boundKind; }

    // ---- attributes --------------------------------------------------------------------------------
    /// Stores a copy under its attribute id; returns the number of attributes held.
    size_t addAttribute(const ParameterAttribute& attribute);
    /// The attribute stored under `attributeID`, or null.
    const ParameterAttribute* getAttribute(uint32_t attributeID) const noexcept;
    /// Number of attributes held.
    size_t attributeCount() const noexcept { return attributes.size(); }

    // ---- declaration accessors ---------------------------------------------------------------------
    uint32_t getControlID() const noexcept { return controlID; }              ///< the control id
    const std::string& getName() const noexcept { return name; }              ///< e.g. "LS1TubeGain"
    const std::string& getUnits() const noexcept { return units; }            ///< e.g. "Hz", may be empty
    ParameterKind getKind() const noexcept { return kind; }                   ///< the kind
    double getMin() const noexcept { return minimum; }                        ///< plain minimum
    double getMax() const noexcept { return maximum; }                        ///< plain maximum
    double getDefault() const noexcept { return defaultValue; }               ///< plain default as declared
    ValueTaper getTaper() const noexcept { return taper; }                    ///< the taper
    uint32_t getPrecision() const noexcept { return precision; }              ///< decimals shown
    void setPrecision(uint32_t decimals) noexcept { precision = decimals; }   ///< decimals shown
    size_t getListEntryCount() const noexcept { return listEntries.size(); }  ///< list size
    const std::vector<std::string>& getListEntries() const noexcept { return listEntries; }  ///< entries
    const std::string& getListText() const noexcept { return listText; }                     ///< entries joined by ","
    bool isSampleAccurate() const noexcept { return sampleAccurate; }                        ///< sample-accurate switch
    uint32_t getFlags() const noexcept { return flags; }                                     ///< ParameterFlag bits
    void setFlags(uint32_t bits) noexcept { flags = bits; }                                  ///< ParameterFlag bits
    bool isExtension() const noexcept { return (flags & flagExtension) != 0; }               ///< an extension's
    bool isOutput() const noexcept { return (flags & flagOutput) != 0; }                     ///< read-only output
    void setSampleAccurate(bool on) noexcept { sampleAccurate = on; }                        ///< sample-accurate switch

    /// True for the continuous kinds (kindFloat, kindDouble).
    static bool isContinuousKind(ParameterKind kind) noexcept { return kind == kindFloat || kind == kindDouble; }

private:
    void copyDeclarationFrom(const PluginParameter& other);
    void splitListText(const std::string& text);

    // declaration
    uint32_t controlID = 0xFFFFFFFFu;
    std::string name = "ControlName";
    std::string units = "Units";
    ParameterKind kind = kindDouble;
    double minimum = 0.0;
    double maximum = 1.0;
    double defaultValue = 0.0;
    ValueTaper taper = linearTaper;
    uint32_t precision = 2;
    uint32_t flags = flagNone;
    std::vector<std::string> listEntries;
    std::string listText;

    // current value, shared between threads.
    // Written by the audio thread (host automation in process) and by the user-interface thread
    // (controller edits, state loading, preset selection, the editor); read by both (the audio
    // thread's bound-variable refresh, getState). It is one lock-free 32-bit atomic, stored and
    // loaded whole, so a reader sees the old or the new value and never a torn one. No invariant
    // spans two parameters: a block that sees some parameters old and some new is what a host change
    // arriving mid-way would give anyway. Everything else in this class is written at construction
    // or while processing is stopped.
    std::atomic<float> value{0.0f};

    // automation switch
    bool sampleAccurate = true;

    // bound core member
    void* boundAddress = nullptr;
    BoundKind boundKind = boundDouble;

    std::map<uint32_t, ParameterAttribute> attributes;
};
