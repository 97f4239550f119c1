// User cabinet impulses of both sides: what each side has loaded (kept at the file's rate, for the
// project state), the engines made from them for the host rate, and the stage that plays them.
#pragma once

#include "cabinet/user/UserCabinetStage.h"
#include "cabinet/user/UserImpulse.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

/// Threads: the loading functions and the queries of impulses and messages on any non-audio thread
/// (they serialise on a lock the audio thread never takes); `prepareForRate` only while processing is
/// stopped; `hasImpulse` on any thread; `stage()` belongs to the audio thread (see UserCabinetStage).
class UserCabinets {
public:
    static constexpr int sideCount = UserCabinetStage::sideCount;

    /// Reads `path` and, when it makes a usable impulse, gives it to `side`. On failure nothing changes
    /// but the side's message; the message is returned too (empty on success).
    std::string loadFile(int side, const std::string& path);
    /// Gives `side` an impulse that is already read (from a saved state); null removes the side's
    /// impulse. An impulse that fails the checks or the preparation removes it too (the side plays
    /// the built-in cabinet) and leaves the reason as the side's message.
    std::string setImpulse(int side, std::shared_ptr<const UserImpulse> impulse);

    /// The side's impulse (null when none).
    std::shared_ptr<const UserImpulse> impulse(int side) const;
    /// The message of the side's last failure (empty when the last attempt worked).
    std::string message(int side) const;
    /// Leaves `message` as the side's message; its impulse stays.
    void setMessage(int side, const std::string& message);
    /// Removes the side's impulse (the side plays the built-in cabinet) and leaves `message`.
    void dropImpulse(int side, const std::string& message);
    /// Whether the side has an impulse (any thread).
    bool hasImpulse(int side) const noexcept {
        return loaded_[static_cast<std::size_t>(side)].load(std::memory_order_acquire);
    }
    /// Samples of the side's impulse at the host rate, 0 when none (any thread).
    int preparedLength(int side) const noexcept {
        return preparedLengths_[static_cast<std::size_t>(side)].load(std::memory_order_acquire);
    }

    /// Processing stopped: remakes every side's engine for `sampleRate` (when it changed) and resets the
    /// stage, so that the first block after it plays them at once.
    void prepareForRate(int sampleRate);
    /// The host rate the engines are made for.
    int rate() const;
    /// Grows with every change of an impulse or a message (any thread).
    std::uint32_t generation() const noexcept { return generation_.load(std::memory_order_acquire); }

    /// The audio thread's part.
    UserCabinetStage& stage() noexcept { return stage_; }

private:
    /// Makes and delivers the engine for `impulse` at the current rate (lock held); the message on failure.
    std::string install(int side, std::shared_ptr<const UserImpulse> impulse);

    mutable std::mutex lock_;
    int rate_ = 44100;
    std::array<std::shared_ptr<const UserImpulse>, sideCount> impulses_;
    std::array<std::string, sideCount> messages_;
    std::array<std::atomic<bool>, sideCount> loaded_{};
    std::array<std::atomic<int>, sideCount> preparedLengths_{};
    std::atomic<std::uint32_t> generation_{0};
    UserCabinetStage stage_;
};
