/*
 * Keeps each side's loaded capture and message under a lock on non-audio threads, builds a
 * CapturePlayer from it for the current rate, and posts that player into the side's one-slot
 * mailbox. Once per block, the audio thread's beginBlock takes at most one delivery per side, sets
 * each side's target weight and the common aligned latency, and reprograms both delay lines.
 * render then runs the player, crossfading from an outgoing one, and mix blends the delayed
 * built-in and capture signals sample by sample. Players and boxes the audio-thread methods drop
 * go into a ring that freeRetired empties, so none of these methods delete anything.
 * prepareForRate rebuilds all players and makes the next beginBlock settle at once, without fades.
 */
#include "core/CaptureSides.h"

#include <algorithm>
#include <cmath>
#include <new>

CaptureSides::CaptureSides() {
    // -1 means no capture; hasCapture tests for it and latency clamps it to 0.
    for (auto& latency : latencies_) latency.store(-1);
}

CaptureSides::~CaptureSides() {
    // Frees any delivery the audio thread never took, then the players each side owns, then
    // whatever is still in the retired ring.
    for (auto& mailbox : mailboxes_) delete mailbox.exchange(nullptr);
    for (Side& side : sides_) {
        delete side.player;
        delete side.outgoing;
    }
    freeRetired();
}

std::string CaptureSides::loadFile(int side, const std::string& path) {
    // The file is read before the lock is taken, so other threads' queries wait only for install.
    capture::CaptureLoad load = capture::loadCaptureFile(path);
    const std::lock_guard<std::mutex> guard(lock_);
    // A failed read skips install, so the side keeps its current capture and only the message
    // changes.
    std::string problem = load.capture ? install(side, std::move(load.capture)) : load.error;
    messages_[static_cast<std::size_t>(side)] = problem;
    generation_.fetch_add(1, std::memory_order_acq_rel);
    return problem;
}

std::string CaptureSides::setCapture(int side, std::shared_ptr<const capture::LoadedCapture> loaded) {
    const std::lock_guard<std::mutex> guard(lock_);
    std::string problem = install(side, std::move(loaded));
    // Unlike loadFile, a failure here also drops the side's previous capture: install(null) clears
    // it and the latency, and posts a removal.
    if (!problem.empty()) install(side, nullptr);
    messages_[static_cast<std::size_t>(side)] = problem;
    generation_.fetch_add(1, std::memory_order_acq_rel);
    return problem;
}

std::shared_ptr<const capture::LoadedCapture> CaptureSides::loaded(int side) const {
    const std::lock_guard<std::mutex> guard(lock_);
    return captures_[static_cast<std::size_t>(side)];
}

std::string CaptureSides::message(int side) const {
    const std::lock_guard<std::mutex> guard(lock_);
    return messages_[static_cast<std::size_t>(side)];
}

void CaptureSides::setMessage(int side, const std::string& message) {
    const std::lock_guard<std::mutex> guard(lock_);
    messages_[static_cast<std::size_t>(side)] = message;
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

std::string CaptureSides::install(int side, std::shared_ptr<const capture::LoadedCapture> loaded) {
    const auto at = static_cast<std::size_t>(side);
    // Null clears the side and delivers an empty box, which the audio thread reads as an order to
    // remove the player.
    if (!loaded) {
        captures_[at] = nullptr;
        latencies_[at].store(-1);
        deliver(side, nullptr);
        return {};
    }
    std::unique_ptr<capture::CapturePlayer> player;
    try {
        player = std::make_unique<capture::CapturePlayer>(loaded, rate_, maxFrames);
    } catch (const std::bad_alloc&) {
        // On either failure captures_ and the latency are left as they were; the player built here
        // dies with its unique_ptr.
        return (loaded->path.empty() ? loaded->name : loaded->path) + ": not enough memory to play it";
    }
    // The delay lines hold at most longestDelay samples, so a capture lagging by more could not be
    // aligned.
    if (player->latency() > longestDelay)
        return (loaded->path.empty() ? loaded->name : loaded->path) + ": its rate is too far from the host's";
    latencies_[at].store(player->latency());
    captures_[at] = std::move(loaded);
    deliver(side, std::move(player));
    return {};
}

void CaptureSides::deliver(int side, std::unique_ptr<capture::CapturePlayer> player) {
    // Frees what the audio thread has finished with before allocating the new box.
    freeRetired();
    auto* box = new Delivery{std::move(player)};
    // A delivery the audio thread never took is simply replaced.
    delete mailboxes_[static_cast<std::size_t>(side)].exchange(box, std::memory_order_acq_rel);
}

void CaptureSides::prepareForRate(int sampleRate) {
    const std::lock_guard<std::mutex> guard(lock_);
    rate_ = sampleRate;
    // For example, 0.01 s at 48000 Hz gives 480 samples and a step of 1/480 per sample; the floor
    // of 1 keeps the later divisions by fadeSamples_ defined.
    fadeSamples_ = std::max(1, static_cast<int>(std::lround(fadeSeconds * sampleRate)));
    fadeStep_ = 1.0 / fadeSamples_;
    // Processing is stopped: this thread may take everything back and free it.
    for (int side = 0; side < sideCount; ++side) {
        Side& state = sides_[static_cast<std::size_t>(side)];
        delete mailboxes_[static_cast<std::size_t>(side)].exchange(nullptr);
        delete state.player;
        delete state.outgoing;
        state.player = state.outgoing = nullptr;
        state.swapLeft = 0;
        state.removing = false;
        // Rebuilds the player at the new rate from the stored capture; if that fails the side
        // loses it and keeps the reason as its message.
        if (std::string problem = install(side, captures_[static_cast<std::size_t>(side)]); !problem.empty()) {
            install(side, nullptr);
            messages_[static_cast<std::size_t>(side)] = problem;
        }
    }
    freeRetired();
    // The next beginBlock jumps weights and delays to their targets instead of fading.
    settleNext_ = true;
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

bool CaptureSides::retiredHasRoom(int count) const noexcept {
    // Head and tail are free-running unsigned counters, so their difference is the fill even
    // across wrap-around: a head of 3 and a tail of 0xFFFFFFFE give 5.
    return static_cast<int>(retiredHead_.load(std::memory_order_relaxed) -
                            retiredTail_.load(std::memory_order_acquire)) +
               count <=
           retiredCapacity;
}

void CaptureSides::retire(capture::CapturePlayer* player, Delivery* box) noexcept {
    if (!player && !box) return;
    const unsigned head = retiredHead_.load(std::memory_order_relaxed);
    // Callers check retiredHasRoom first; the release store publishes the slot before freeRetired
    // can read it.
    retired_[head % retiredCapacity] = {player, box};
    retiredHead_.store(head + 1, std::memory_order_release);
}

void CaptureSides::freeRetired() noexcept {
    unsigned tail = retiredTail_.load(std::memory_order_relaxed);
    const unsigned head = retiredHead_.load(std::memory_order_acquire);
    // Indexing modulo 16 stays consistent across counter wrap because 2^32 is a multiple of 16.
    for (; tail != head; ++tail) {
        Retired& item = retired_[tail % retiredCapacity];
        delete item.player;
        delete item.box;
        item = {};
    }
    retiredTail_.store(tail, std::memory_order_release);
}

void CaptureSides::takeDelivery(Side& side, std::atomic<Delivery*>& mailbox) noexcept {
    // One crossfade at a time; room for the box, the player it replaces and the outgoing one first.
    if (side.swapLeft > 0 || side.outgoing || mailbox.load(std::memory_order_acquire) == nullptr || !retiredHasRoom(3))
        return;
    Delivery* box = mailbox.exchange(nullptr, std::memory_order_acq_rel);
    if (!box) return;
    capture::CapturePlayer* incoming = box->player.release();
    retire(nullptr, box);
    // An empty box is a removal; the player stays until mix has faded the side to zero.
    if (!incoming) {
        side.removing = side.player != nullptr;
        return;
    }
    side.removing = false;
    // Swaps without a crossfade when there is nothing to fade from, when settling, or when the
    // side is silent and staying silent.
    if (!side.player || settleNext_ || (side.weight == 0.0 && side.target == 0.0)) {
        retire(side.player, nullptr);
        side.player = incoming;
        return;
    }
    side.outgoing = side.player;
    side.player = incoming;
    // render fades from the old player to the new one over fadeSamples_ samples, spread over as
    // many blocks as that needs.
    side.swapLeft = fadeSamples_;
}

void CaptureSides::beginBlock(const std::array<bool, sideCount>& wantsCapture, int builtInLatency) noexcept {
    // Example: built-in latency 64 and a capture of latency 300 heading in give aligned 300, a
    // built-in delay of 236 and a capture delay of 0.
    int aligned = builtInLatency;
    for (int s = 0; s < sideCount; ++s) {
        Side& side = sides_[static_cast<std::size_t>(s)];
        takeDelivery(side, mailboxes_[static_cast<std::size_t>(s)]);
        const bool wasHeard = side.weight > 0.0 || side.target > 0.0;
        side.target = wantsCapture[static_cast<std::size_t>(s)] && side.player && !side.removing ? 1.0 : 0.0;
        if (settleNext_) side.weight = side.target;
        if (side.target > 0.0) {
            aligned = std::max(aligned, side.player->latency());
            if (!wasHeard) side.player->reset();  // what it heard when last playing is stale
        }
    }
    aligned_ = aligned;
    active_ = false;
    for (Side& side : sides_) {
        const int fade = settleNext_ ? 0 : fadeSamples_;
        const int builtInDelay = aligned - builtInLatency;
        if (settleNext_) side.builtInDelay.restart(builtInDelay);
        else side.builtInDelay.setDelay(builtInDelay, fade);
        if (side.player) {
            const int captureDelay = aligned - side.player->latency();
            // A capture fading in from silence starts at its new delay at once rather than gliding
            // there.
            if (settleNext_ || (side.weight == 0.0 && side.target > 0.0)) side.captureDelay.restart(captureDelay);
            else side.captureDelay.setDelay(captureDelay, fade);
        }
        // Stays true while any weight, swap or delay is nonzero or changing, so fades finish
        // before the chain bypasses this part.
        active_ = active_ || side.weight > 0.0 || side.target > 0.0 || side.swapLeft > 0 || side.outgoing ||
                  side.builtInDelay.delay() != 0 || side.builtInDelay.changing();
    }
    settleNext_ = false;
}

bool CaptureSides::rendersCapture(int side) const noexcept {
    const Side& state = sides_[static_cast<std::size_t>(side)];
    return state.player && (state.weight > 0.0 || state.target > 0.0);
}

void CaptureSides::render(int side, const double* input, double* output, int count, double inputGain, double outputGain,
                          double size) noexcept {
    Side& state = sides_[static_cast<std::size_t>(side)];
    state.player->process(input, output, count, inputGain, outputGain, size);
    if (!state.outgoing) return;
    state.outgoing->process(input, spare_.data(), count, inputGain, outputGain, size);
    for (int i = 0; i < count && state.swapLeft > 0; ++i, --state.swapLeft) {
        // The outgoing share falls from 1 toward 0: with 441 fade samples it is 441/441 on the
        // first sample and 1/441 on the last.
        const double share = static_cast<double>(state.swapLeft) / fadeSamples_;
        output[i] = share * spare_[static_cast<std::size_t>(i)] + (1.0 - share) * output[i];
    }
    if (state.swapLeft == 0) {
        retire(state.outgoing, nullptr);  // room was made sure of when it arrived
        state.outgoing = nullptr;
    }
}

void CaptureSides::mix(int side, double* io, const double* captured, int count) noexcept {
    Side& state = sides_[static_cast<std::size_t>(side)];
    const bool capturing = captured && rendersCapture(side);
    for (int i = 0; i < count; ++i) {
        const double builtIn = state.builtInDelay.process(io[i]);
        if (!capturing) {
            io[i] = builtIn;
            continue;
        }
        const double captureOut = state.captureDelay.process(captured[i]);
        // The weight moves by fadeStep_ per sample toward the target and stops on it.
        if (state.weight < state.target) state.weight = std::min(state.target, state.weight + fadeStep_);
        else if (state.weight > state.target) state.weight = std::max(state.target, state.weight - fadeStep_);
        // At the ends the output takes one source exactly, with no rounding from the blend.
        io[i] = state.weight >= 1.0   ? captureOut
                : state.weight <= 0.0 ? builtIn
                                      : builtIn + state.weight * (captureOut - builtIn);
    }
    // Removal waits until the side has faded fully to the built-in amplifier; if the ring is full
    // it is retried after the next block.
    if (state.removing && state.weight == 0.0 && retiredHasRoom(1)) {
        retire(state.player, nullptr);
        state.player = nullptr;
        state.removing = false;
    }
}
