// One control of the plug-in: its declaration, its current value (an atomic float) and the core
// member it drives.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "parameters/Tapers.h"

/// Per-parameter sample-accurate update queue; defined by the shell, only linked here.
class IParameterUpdateQueue;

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

/// State of the one-pole smoother of a parameter (used only when smoothing is switched on).
struct SmootherState {
    double timeMs = 100.0;    ///< smoothing time
    double sampleRate = 0.0;  ///< rate the coefficients were computed for
    double x = 0.0;           ///< 1 / (time * rate)
    double b = 0.0;           ///< pole, exp(-2 pi x)
    double a = 1.0;           ///< gain, 1 - b
    double z = 0.0;           ///< filter state
    double previous = 0.0;    ///< previous output
    double minimum = 0.0;     ///< range recorded at preparation
    double maximum = 1.0;
};

/// One control: declaration, current plain value and bound core variable.
/// Values are plain (control units, or an entry index for lists) unless the name says normalised.
class PluginParameter {
public:
    // ---- construction ---------------------------------------------------------------------------
    /// Id 0xFFFFFFFF, name "ControlName", units "Units", kindDouble 0..1, linear, precision 2.
    PluginParameter();
    /// A continuous control; the value and the smoothing target start at `defaultValue` (as float).
    PluginParameter(uint32_t controlID, std::string name, std::string units, ParameterKind kind, double minimum,
                    double maximum, double defaultValue, ValueTaper taper, uint32_t precision);
    /// A string list: `listText` split at every ",", range 0..entries-1, default the index of the
    /// first entry equal to `defaultEntry` (0 when none is).
    PluginParameter(uint32_t controlID, std::string name, const std::string& listText, const std::string& defaultEntry);
    /// Copies the declaration, the value and the smoothing settings; never the bound variable, the
    /// attributes, the smoothing target, the smoother state or the update-queue link.
    PluginParameter(const PluginParameter& other);
    /// Same rule as the copy constructor; this object keeps its own binding and attributes.
    PluginParameter& operator=(const PluginParameter& other);
    ~PluginParameter() = default;

    // ---- values (any thread; one atomic float store or load) -----------------------------------
    /// Stores a plain value (not clamped): as the smoothing target when this is a float/double
    /// kind with smoothing on and `ignoreSmoothing` is false, otherwise as the value.
    void setPlainValue(double plain, bool ignoreSmoothing = false) noexcept;
    /// The value widened to double.
    double getPlainValue() const noexcept;
    /// Maps a normalised value to plain (linear when `applyTaper` is false), stores it as
    /// setPlainValue does and returns the unrounded plain value.
    double setNormalizedValue(double normalized, bool applyTaper, bool ignoreSmoothing = false) noexcept;
    /// The value mapped to normalised (linear when `applyTaper` is false).
    double getNormalizedValue(bool applyTaper) const noexcept;
    /// The default mapped to normalised through the taper.
    double getNormalizedDefault() const noexcept;
    /// The smoothing target widened to double.
    double getSmoothingTarget() const noexcept;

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

    // ---- smoothing ---------------------------------------------------------------------------------
    /// Computes the smoother coefficients for `sampleRate` and sets its state to the value.
    void prepareSmoother(double sampleRate) noexcept;
    /// Recomputes the coefficients for a new rate, keeping the smoother state (the base reset).
    void updateSmootherRate(double sampleRate) noexcept;
    /// One smoothing step toward the target (audio thread); true when the value changed, in which
    /// case the bound variable has been written.
    bool smoothValue() noexcept;
    /// The smoother's coefficients and state.
    const SmootherState& getSmoother() const noexcept { return smoother; }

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
    bool isSmoothingOn() const noexcept { return smoothing; }                                ///< smoothing switch
    void setSmoothing(bool on) noexcept { smoothing = on; }                                  ///< smoothing switch
    double getSmoothingTimeMs() const noexcept { return smoother.timeMs; }                   ///< smoothing time
    void setSmoothingTimeMs(double ms) noexcept { smoother.timeMs = ms; }                    ///< smoothing time
    bool isSampleAccurate() const noexcept { return sampleAccurate; }                        ///< sample-accurate switch
    void setSampleAccurate(bool on) noexcept { sampleAccurate = on; }                        ///< sample-accurate switch
    IParameterUpdateQueue* getUpdateQueue() const noexcept { return updateQueue; }           ///< queue link
    void setUpdateQueue(IParameterUpdateQueue* queue) noexcept { updateQueue = queue; }      ///< queue link

    /// True for the kinds that may be smoothed (kindFloat, kindDouble).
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
    std::vector<std::string> listEntries;
    std::string listText;

    // current value, shared between threads.
    // Written by the audio thread (host automation in process) and by the user-interface thread
    // (controller edits, state loading, preset selection, the editor); read by both (the audio
    // thread's bound-variable refresh, getState). Each is one lock-free 32-bit atomic, stored and
    // loaded whole (the smoothing target by exchange), so a reader sees the old or the new value and
    // never a torn one. No invariant spans two cells: a block that sees some parameters old and some
    // new is what a host change arriving mid-way would give anyway. Everything else in this class is
    // written at construction, while processing is stopped, or (the smoother) by the audio thread only.
    std::atomic<float> value{0.0f};
    std::atomic<float> smoothingTarget{0.0f};

    // smoothing and automation switches
    bool smoothing = false;
    SmootherState smoother;
    bool sampleAccurate = true;
    IParameterUpdateQueue* updateQueue = nullptr;

    // bound core member
    void* boundAddress = nullptr;
    BoundKind boundKind = boundDouble;

    std::map<uint32_t, ParameterAttribute> attributes;
};
