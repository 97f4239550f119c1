/*
 * Runs the user-cabinet path on the audio thread, one side at a time. Deliveries arrive through
 * each side's mailbox. beginBlock takes at most one delivery per side, and only when no engine
 * crossfade is running and the retired list has room; it then sets each side's target and the
 * shared latency. processSide runs, per frame, the engines, the engine crossfade, both delay lines
 * and the weight ramp. Engines and boxes the audio thread drops go to retired_, which only
 * deliver, freeRetired and reset free.
 */
#include "cabinet/user/UserCabinetStage.h"

#include <algorithm>
#include <cmath>

UserCabinetStage::UserCabinetStage() = default;

// Side holds raw owning pointers, so both engines are deleted here.
UserCabinetStage::~UserCabinetStage() {
    for (Side& side : sides_) {
        delete side.engine;
        delete side.outgoing;
    }
}

void UserCabinetStage::deliver(int side, std::unique_ptr<PartitionedConvolver> engine) {
    // Freeing first makes room in the retired list, which takeDelivery needs before it takes a
    // delivery.
    freeRetired();
    auto delivery = std::make_unique<EngineDelivery>();
    delivery->engine = std::move(engine);
    // A delivery the audio thread never took is simply replaced.
    mailboxes_[static_cast<std::size_t>(side)].post(std::move(delivery));
}

void UserCabinetStage::freeRetired() noexcept { retired_.freeAll(); }

void UserCabinetStage::reset(int sampleRate) noexcept {
    // At 48000 Hz, 0.005 s gives 240 samples and a step of 1/240; the floor of 1 keeps the step
    // finite at very low rates.
    fadeSamples_ = std::max(1, static_cast<int>(std::lround(fadeSeconds * sampleRate)));
    fadeStep_ = 1.0 / fadeSamples_;
    settleNext_ = true;
    // Nothing heard before a reset sounds after it; with processing stopped, this thread may free.
    for (Side& side : sides_) {
        if (side.engine) side.engine->clear();
        delete side.outgoing;
        side.outgoing = nullptr;
        side.swapLeft = 0;
    }
    freeRetired();
}

void UserCabinetStage::takeDelivery(Side& side, EngineMailbox& mailbox, bool settle) noexcept {
    // One crossfade at a time: a delivery waits for the running one to end. Room for the box, the
    // engine it replaces and a later removal is made sure of before taking anything.
    if (side.swapLeft > 0 || side.outgoing || !mailbox.waiting() || !retired_.hasRoom(3)) return;
    EngineDelivery* box = mailbox.take();
    if (box == nullptr) return;
    PartitionedConvolver* incoming = box->engine.release();
    // The box, now empty, is retired at once, because the audio thread never frees memory itself.
    retired_.retire(nullptr, box);
    if (incoming == nullptr) {
        // A null delivery only marks removal; the engine stays until beginBlock sees the side
        // fully faded to the built-in cabinet.
        side.removing = side.engine != nullptr;
        return;
    }
    side.removing = false;
    if (side.engine == nullptr || settle || !userRuns(side)) {
        // nothing of the old engine is heard: no crossfade needed
        retired_.retire(side.engine, nullptr);
        side.engine = incoming;
        side.engineRan = true;  // fresh, nothing to clear
        return;
    }
    // Otherwise the old engine keeps running as outgoing for fadeSamples_ samples while
    // processSide blends the two.
    side.outgoing = side.engine;
    side.engine = incoming;
    side.engineRan = true;
    side.swapLeft = fadeSamples_;
}

void UserCabinetStage::beginBlock(const std::array<bool, sideCount>& wantsUser, int builtInLatency) noexcept {
    const bool settle = settleNext_;
    settleNext_ = false;
    int latency = 0;
    std::array<bool, sideCount> toUser{};
    for (std::size_t s = 0; s < sides_.size(); ++s) {
        Side& side = sides_[s];
        // A crossfade that ended in processSide without room in the retired list leaves its
        // outgoing engine here to retire.
        if (side.outgoing && side.swapLeft == 0 && retired_.hasRoom(1)) {
            retired_.retire(side.outgoing, nullptr);
            side.outgoing = nullptr;
        }
        takeDelivery(side, mailboxes_[s], settle);
        toUser[s] = wantsUser[s] && side.engine != nullptr && !side.removing;
        // If any side plays the built-in cabinet with latency 64, both sides align to 64, and the
        // user path is delayed by 64; with both sides on user engines the latency is 0.
        latency = std::max(latency, toUser[s] ? 0 : builtInLatency);
    }
    latency_ = latency;

    bool active = false;
    for (std::size_t s = 0; s < sides_.size(); ++s) {
        Side& side = sides_[s];
        const double target = toUser[s] ? 1.0 : 0.0;
        const int builtInDelay = std::max(0, latency - builtInLatency);
        if (settle) {
            if (side.outgoing && retired_.hasRoom(1)) {
                retired_.retire(side.outgoing, nullptr);
                side.outgoing = nullptr;
                side.swapLeft = 0;
            }
            side.weight = side.target = target;
            side.holdLeft = 0;
            side.builtInDelay.restart(builtInDelay);
            side.userDelay.restart(latency);
        } else {
            if (target != side.target) {
                // A path that was idle first fills its delay line (and the built-in cabinet its own
                // latency) before it is heard.
                const bool idle = target > 0.0 ? !userRuns(side) : !builtInRan_;
                side.holdLeft = idle ? latency : 0;
                side.target = target;
            }
            side.builtInDelay.setDelay(builtInDelay, fadeSamples_);
            side.userDelay.setDelay(latency, fadeSamples_);
        }
        // Removal waits for weight and target to reach 0, so the engine is freed only after it is
        // no longer heard.
        if (side.removing && side.weight == 0.0 && side.target == 0.0 && retired_.hasRoom(1)) {
            retired_.retire(side.engine, nullptr);
            side.engine = nullptr;
            side.removing = false;
        }
        active = active || side.target > 0.0 || side.weight > 0.0 || side.holdLeft > 0 || side.swapLeft > 0 ||
                 side.builtInDelay.delay() != 0 || side.builtInDelay.changing();
    }
    active_ = active;
}

bool UserCabinetStage::needsBuiltIn() const noexcept {
    for (const Side& side : sides_)
        if (side.weight < 1.0 || side.target < 1.0) return true;
    return false;
}

double UserCabinetStage::processSide(Side& side, double input, double builtIn) noexcept {
    double user = 0.0;
    if (side.engine && userRuns(side)) {
        // engineRan is false after any frame the engine skipped, so its old input is dropped
        // rather than heard as stale history.
        if (!side.engineRan) side.engine->clear();  // idle since it was last heard: forget that input
        side.engineRan = true;
        user = side.engine->process(input);
        if (side.swapLeft > 0) {
            // g falls from 1 to 1/fadeSamples_: with 240 samples, swapLeft 240 is all old engine
            // and swapLeft 1 is 1/240 old.
            const double g = static_cast<double>(side.swapLeft) / fadeSamples_;
            user = side.outgoing->process(input) * g + user * (1.0 - g);
            if (--side.swapLeft == 0 && retired_.hasRoom(1)) {
                retired_.retire(side.outgoing, nullptr);  // else at the next block
                side.outgoing = nullptr;
            }
        }
    } else {
        side.engineRan = false;
    }
    // Both delay lines run every frame, even for a silent path, so they hold current signal when a
    // fade starts.
    const double userDelayed = side.userDelay.process(user);
    const double builtInDelayed = side.builtInDelay.process(builtIn);

    if (side.holdLeft > 0) {
        --side.holdLeft;
    } else if (side.weight < side.target) {
        side.weight = std::min(side.target, side.weight + fadeStep_);
    } else if (side.weight > side.target) {
        side.weight = std::max(side.target, side.weight - fadeStep_);
    }
    // The ramp clamps onto its target with min and max, so 0 and 1 are reached exactly and skip
    // the blend.
    if (side.weight == 0.0) return builtInDelayed;
    if (side.weight == 1.0) return userDelayed;
    return builtInDelayed * (1.0 - side.weight) + userDelayed * side.weight;
}

void UserCabinetStage::process(double& left, double& right, double builtInLeft, double builtInRight) noexcept {
    // Read by beginBlock to decide whether a switch to the built-in path must first hold for the
    // latency.
    builtInRan_ = needsBuiltIn();
    left = processSide(sides_[0], left, builtInLeft);
    right = processSide(sides_[1], right, builtInRight);
}
