// What the editor and the host's messages may ask of a core that plays user cabinet impulses.
#pragma once

#include <cstdint>
#include <string>

/// One side's user impulse as the editor shows it.
struct CabinetImpulseView {
    bool loaded = false;       ///< the side has an impulse
    std::string name;          ///< the file's name (UTF-8)
    std::string path;          ///< where it was loaded from (empty when unknown)
    std::string message;       ///< the last failure, empty when the last attempt worked
    int fileRate = 0;          ///< hertz
    int fileChannels = 0;      ///< channels of the file; only the first is used
    double fileSeconds = 0.0;  ///< length of the file
    double keptSeconds = 0.0;  ///< length kept (less than fileSeconds when the file was cut)
};

/// Threads: any non-audio thread (the user-interface thread in practice).
class ICabinetImpulseAccess {
public:
    /// Reads the file into `side` (0 left, 1 right); the message of the failure, or empty. Does not
    /// change which cabinet the side plays: the caller sets CabinetL/CabinetR to "User" on success.
    virtual std::string loadCabinetImpulse(int side, const std::string& path) = 0;
    /// Loads the first audio file after (positive `direction`) or before (negative) the side's impulse
    /// in the folder it came from, by name, that loads; the files that failed are named in the side's
    /// message. At the folder's end (no file loaded) the message says so and is returned; empty on
    /// success. Like loadCabinetImpulse, it leaves the side's choice to the caller.
    virtual std::string stepCabinetImpulse(int side, int direction) = 0;
    /// What the side holds now.
    virtual CabinetImpulseView cabinetImpulseView(int side) const = 0;
    /// Grows with every change of either side's impulse or message, so a view can skip unchanged ticks.
    virtual std::uint32_t cabinetImpulseGeneration() const = 0;

protected:
    ~ICabinetImpulseAccess() = default;
};
