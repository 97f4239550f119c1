// How engines made off the audio thread reach it, and how the ones it is done with come back.
#pragma once

#include "cabinet/user/PartitionedConvolver.h"

#include <array>
#include <atomic>
#include <memory>

/// What one side receives: a new engine, or the order to remove the one it has (engine null).
struct EngineDelivery {
    std::unique_ptr<PartitionedConvolver> engine;
};

/// One side's mailbox holding the latest delivery. Threads: `post` on one non-audio thread at a
/// time, `take` on the audio thread; both lock-free (one atomic exchange).
class EngineMailbox {
public:
    ~EngineMailbox() { delete slot_.exchange(nullptr); }

    /// Leaves `delivery` for the audio thread; returns the one it replaces if the audio thread never
    /// took it (for the caller to free).
    std::unique_ptr<EngineDelivery> post(std::unique_ptr<EngineDelivery> delivery) noexcept {
        return std::unique_ptr<EngineDelivery>(slot_.exchange(delivery.release(), std::memory_order_acq_rel));
    }
    /// The waiting delivery, or null. The caller owns it from now on (and must not free it on the
    /// audio thread: see RetiredEngines).
    EngineDelivery* take() noexcept { return slot_.exchange(nullptr, std::memory_order_acq_rel); }
    /// Whether a delivery waits.
    bool waiting() const noexcept { return slot_.load(std::memory_order_acquire) != nullptr; }

private:
    std::atomic<EngineDelivery*> slot_{nullptr};
};

/// Engines and delivery boxes the audio thread has finished with, on their way to a thread that may
/// free them: a single-producer (audio thread), single-consumer (one non-audio thread) ring.
class RetiredEngines {
public:
    static constexpr int capacity = 16;

    ~RetiredEngines() { freeAll(); }

    /// Audio thread: whether `count` more items fit.
    bool hasRoom(int count) const noexcept {
        return static_cast<int>(head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire)) +
                   count <=
               capacity;
    }
    /// Audio thread: hands over an engine and/or a box (either may be null). Call hasRoom first.
    void retire(PartitionedConvolver* engine, EngineDelivery* box) noexcept {
        const unsigned head = head_.load(std::memory_order_relaxed);
        items_[head % capacity] = {engine, box};
        head_.store(head + 1, std::memory_order_release);
    }
    /// Not the audio thread: frees everything retired so far.
    void freeAll() noexcept {
        unsigned tail = tail_.load(std::memory_order_relaxed);
        const unsigned head = head_.load(std::memory_order_acquire);
        for (; tail != head; ++tail) {
            Item& item = items_[tail % capacity];
            delete item.engine;
            delete item.box;
            item = {};
        }
        tail_.store(tail, std::memory_order_release);
    }

private:
    struct Item {
        PartitionedConvolver* engine = nullptr;
        EngineDelivery* box = nullptr;
    };
    std::array<Item, capacity> items_{};
    std::atomic<unsigned> head_{0};
    std::atomic<unsigned> tail_{0};
};
