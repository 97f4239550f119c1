// The audio-thread side of user cabinets: per side, the user engine in use (and the one it replaces,
// fading out), the blend between the built-in cabinet and the user engine, and the delays that keep
// both sides aligned to the latency of the slower one.
#pragma once

#include "cabinet/user/EngineHandover.h"
#include "cabinet/user/FadingDelay.h"

#include <array>
#include <memory>

/// Every change is a crossfade of `fadeSeconds`: a new engine against the old one, the user engine
/// against the built-in cabinet, a new delay against the old one. A path that was idle first runs for
/// the side's latency (so its delay line holds its own output) before it fades in.
/// Threads: `deliver` and `freeRetired` on one non-audio thread at a time; `reset` only while
/// processing is stopped; the rest on the audio thread, lock-free and allocation-free.
class UserCabinetStage {
public:
    static constexpr int sideCount = 2;
    static constexpr double fadeSeconds = 0.005;
    static constexpr int longestDelay = 2047;  ///< samples; more than any built-in mode's latency

    UserCabinetStage();
    ~UserCabinetStage();
    UserCabinetStage(const UserCabinetStage&) = delete;
    UserCabinetStage& operator=(const UserCabinetStage&) = delete;

    /// Not the audio thread: `engine` replaces the side's user engine (null removes it); the audio
    /// thread takes it at its next block. Also frees what the audio thread has retired.
    void deliver(int side, std::unique_ptr<PartitionedConvolver> engine);
    /// Not the audio thread: frees the engines the audio thread has finished with.
    void freeRetired() noexcept;

    /// Processing stopped: the fade length for `sampleRate`; every engine forgets what it heard; the
    /// next block takes every delivery and reaches every blend and delay at once, without fades.
    void reset(int sampleRate) noexcept;

    /// Audio thread, once per block before its frames: takes deliveries and sets where each side goes:
    /// to its user engine when `wantsUser` and it has one, otherwise to the built-in cabinet, whose
    /// latency is `builtInLatency`.
    void beginBlock(const std::array<bool, sideCount>& wantsUser, int builtInLatency) noexcept;
    /// Whether this stage has anything to do: false when both sides play the built-in cabinet alone,
    /// undelayed, with nothing changing (the caller then runs the built-in cabinet by itself).
    bool active() const noexcept { return active_; }
    /// Whether the built-in cabinet's output is heard (or about to be) on some side this sample.
    bool needsBuiltIn() const noexcept;
    /// One frame: `left`/`right` hold the cabinet input and receive the stage's output; `builtInLeft`
    /// and `builtInRight` are the built-in cabinet's output for this frame (ignored when not needed).
    void process(double& left, double& right, double builtInLeft, double builtInRight) noexcept;

    /// The latency both sides are aligned to: the larger of the two sides' (audio thread's view).
    int latency() const noexcept { return latency_; }
    /// Whether a side plays (or is fading to) its user engine.
    bool playsUser(int side) const noexcept { return sides_[static_cast<std::size_t>(side)].target > 0.0; }

private:
    struct Side {
        PartitionedConvolver* engine = nullptr;    ///< owned; taken from deliveries
        PartitionedConvolver* outgoing = nullptr;  ///< owned; the replaced engine while it fades out
        int swapLeft = 0;                          ///< samples left of the engine crossfade
        bool removing = false;                     ///< the engine goes once the side has faded away from it
        bool engineRan = false;                    ///< the engine ran on the last frame (else clear it first)
        double weight = 0.0;                       ///< share of the user path, 0 ... 1
        double target = 0.0;                       ///< 0 or 1
        int holdLeft = 0;                          ///< samples before the weight starts moving
        FadingDelay builtInDelay{longestDelay};
        FadingDelay userDelay{longestDelay};
    };

    void takeDelivery(Side& side, EngineMailbox& mailbox, bool settle) noexcept;
    double processSide(Side& side, double input, double builtIn) noexcept;
    static bool userRuns(const Side& side) noexcept { return side.weight > 0.0 || side.target > 0.0; }

    std::array<Side, sideCount> sides_;
    std::array<EngineMailbox, sideCount> mailboxes_;
    RetiredEngines retired_;
    int fadeSamples_ = 240;
    double fadeStep_ = 1.0 / 240;
    bool settleNext_ = true;
    bool active_ = false;
    bool builtInRan_ = true;
    int latency_ = 0;
};
