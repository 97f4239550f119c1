// What the editor and the host's messages may ask of a core that plays captures in place of an
// amplifier side.
#pragma once

#include <cstdint>
#include <string>

/// One side's capture as the editor shows it.
struct CaptureView {
    bool loaded = false;                          ///< the side has a capture
    std::string fileName;                         ///< the file's name (UTF-8)
    std::string path;                             ///< where it was loaded from (empty when unknown)
    std::string message;                          ///< the last failure, empty when the last attempt worked
    std::string architecture;                     ///< "WaveNet", "LSTM", "ConvNet", "Linear" or "Container"
    double modelRate = 0.0;                       ///< hertz the model was trained at
    bool hasSize = false;                         ///< the model is a container: the size control picks its submodel
    int latency = 0;                              ///< host samples the rate bridge adds (0 at the model's rate)
    double levellingDb = 0.0;                     ///< the gain the levelling applies
    std::string name, modeledBy, gear, toneType;  ///< the file's description fields
};

/// Threads: any non-audio thread (the user-interface thread in practice).
class ICaptureAccess {
public:
    /// Reads the capture file into `side` (0 left, 1 right); the message of the failure (naming the
    /// file and the reason; the side keeps what it had), or empty. Does not change what the side
    /// plays: the caller sets AmpL/AmpR to "Capture" on success.
    virtual std::string loadCapture(int side, const std::string& path) = 0;
    /// Loads the first capture file after (positive `direction`) or before (negative) the side's in
    /// its folder, by name, that loads; files that fail are named in the side's message. At the
    /// folder's end the message says so and is returned; empty on success.
    virtual std::string stepCapture(int side, int direction) = 0;
    /// What the side holds now.
    virtual CaptureView captureView(int side) const = 0;
    /// Grows with every change of either side's capture or message.
    virtual std::uint32_t captureGeneration() const = 0;

protected:
    ~ICaptureAccess() = default;
};
