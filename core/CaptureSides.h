// Captures of both amplifier sides: what each side has loaded (kept whole for the project state),
// the players made from them for the host rate, and the audio thread's part that hands them over,
// blends a side between its built-in amplifier and its capture, and keeps both sides aligned.
#pragma once

#include "cabinet/user/FadingDelay.h"
#include "capture/CapturePlayer.h"
#include "capture/LoadedCapture.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

/// Threads: loading, queries and setCapture on any non-audio thread (they serialise on a lock the
/// audio thread never takes); prepareForRate only while processing is stopped; hasCapture and
/// latency on any thread; beginBlock, active, renders and mix on the audio thread, lock-free and
/// allocation-free. Players are made off the audio thread, handed over through a one-slot mailbox
/// per side (an atomic exchange) and handed back through a ring for the loading thread to free.
class CaptureSides {
public:
    static constexpr int sideCount = 2;
    static constexpr double fadeSeconds = 0.01;  ///< every change is a crossfade this long
    static constexpr int longestDelay = 4095;    ///< samples of alignment delay

    CaptureSides();
    ~CaptureSides();
    CaptureSides(const CaptureSides&) = delete;
    CaptureSides& operator=(const CaptureSides&) = delete;

    /// Reads `path` and, when it makes a playable capture, gives it to `side`. On failure nothing
    /// changes but the side's message; the message is returned too (empty on success).
    std::string loadFile(int side, const std::string& path);
    /// Gives `side` a capture already read (from a saved state); null removes it. A failure to
    /// prepare it removes it too and leaves the reason as the message.
    std::string setCapture(int side, std::shared_ptr<const capture::LoadedCapture> loaded);
    std::shared_ptr<const capture::LoadedCapture> loaded(int side) const;
    std::string message(int side) const;
    void setMessage(int side, const std::string& message);
    /// Whether the side has a capture (any thread).
    bool hasCapture(int side) const noexcept { return latencies_[static_cast<std::size_t>(side)].load() >= 0; }
    /// Host samples the side's capture lags by at the current rate, 0 when none (any thread).
    int latency(int side) const noexcept { return std::max(0, latencies_[static_cast<std::size_t>(side)].load()); }
    /// Grows with every change of a capture or a message (any thread).
    std::uint32_t generation() const noexcept { return generation_.load(std::memory_order_acquire); }
    /// Processing stopped: makes every side's player again for `sampleRate` and resets the audio part.
    void prepareForRate(int sampleRate);
    /// Not the audio thread: frees the players the audio thread is done with.
    void freeRetired() noexcept;

    // The audio thread's part.
    /// Once per block: takes deliveries; each side heads for its capture when `wantsCapture` and it has
    /// one, otherwise for the built-in amplifier, whose latency is `builtInLatency`.
    void beginBlock(const std::array<bool, sideCount>& wantsCapture, int builtInLatency) noexcept;
    /// Whether anything is to be done: false when both sides play the built-in amplifier alone,
    /// undelayed, with nothing changing (the chain then runs exactly as without captures).
    bool active() const noexcept { return active_; }
    /// Whether the side's capture is heard (or about to be).
    bool rendersCapture(int side) const noexcept;
    /// `count` (up to maxFrames) samples of the side's input through its capture (and the one it
    /// replaces, crossfading) into `output`.
    void render(int side, const double* input, double* output, int count, double inputGain, double outputGain,
                double size) noexcept;
    /// The side's output from the built-in amplifier's (`io`, in place) and the capture's (`captured`,
    /// ignored when rendersCapture is false), each delayed to the common latency, blended.
    void mix(int side, double* io, const double* captured, int count) noexcept;
    /// The common latency the sides are aligned to (audio thread's view).
    int alignedLatency() const noexcept { return aligned_; }

    static constexpr int maxFrames = 256;

private:
    struct Side {
        capture::CapturePlayer* player = nullptr;    ///< owned
        capture::CapturePlayer* outgoing = nullptr;  ///< owned; fading out after a replacement
        int swapLeft = 0;
        bool removing = false;  ///< the player goes once the side has faded away from it
        double weight = 0.0;    ///< share of the capture, 0 ... 1
        double target = 0.0;
        FadingDelay builtInDelay{longestDelay};
        FadingDelay captureDelay{longestDelay};
    };
    /// A side's delivery: a new player, or the order to remove the one it has (player null).
    struct Delivery {
        std::unique_ptr<capture::CapturePlayer> player;
    };
    struct Retired {
        capture::CapturePlayer* player = nullptr;
        Delivery* box = nullptr;
    };
    std::string install(int side, std::shared_ptr<const capture::LoadedCapture> loaded);
    void deliver(int side, std::unique_ptr<capture::CapturePlayer> player);
    bool retiredHasRoom(int count) const noexcept;
    void retire(capture::CapturePlayer* player, Delivery* box) noexcept;
    void takeDelivery(Side& side, std::atomic<Delivery*>& mailbox) noexcept;

    // loading thread
    mutable std::mutex lock_;
    int rate_ = 44100;
    std::array<std::shared_ptr<const capture::LoadedCapture>, sideCount> captures_;
    std::array<std::string, sideCount> messages_;
    std::array<std::atomic<int>, sideCount> latencies_;  ///< -1 without a capture
    std::atomic<std::uint32_t> generation_{0};

    // hand-over: the latest delivery per side; what the audio thread is done with, to be freed
    std::array<std::atomic<Delivery*>, sideCount> mailboxes_{};
    static constexpr int retiredCapacity = 16;
    std::array<Retired, retiredCapacity> retired_{};
    std::atomic<unsigned> retiredHead_{0}, retiredTail_{0};

    // audio thread
    std::array<Side, sideCount> sides_;
    std::array<double, maxFrames> spare_{};
    int fadeSamples_ = 441;
    double fadeStep_ = 1.0 / 441;
    bool settleNext_ = true;
    bool active_ = false;
    int aligned_ = 0;
};
