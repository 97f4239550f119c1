// A single-producer, single-consumer ring of parameter changes between the control thread and the
// JACK process thread. Storage is allocated once in the constructor; push, peek and pop never
// allocate, lock or block, so the audio side may call them in its callback.
#pragma once

#include "pluginterfaces/vst/vsttypes.h"

#include <atomic>
#include <cstddef>
#include <vector>

namespace cobalt::host::live {

/// One normalised parameter value on its way across threads.
struct ParameterChange {
    Steinberg::Vst::ParamID id = 0;
    Steinberg::Vst::ParamValue value = 0.0;
};

/// Lock-free ring for exactly one producer thread and one consumer thread.
class ParameterQueue {
public:
    /// Holds at least `capacity` changes (rounded up to a power of two). Any thread, before sharing.
    explicit ParameterQueue(std::size_t capacity);
    ParameterQueue(const ParameterQueue&) = delete;
    ParameterQueue& operator=(const ParameterQueue&) = delete;

    /// Producer thread: appends a change; false (and nothing stored) when the ring is full.
    bool push(const ParameterChange& change) noexcept;
    /// Consumer thread: the oldest change without removing it; false when the ring is empty.
    bool peek(ParameterChange& change) const noexcept;
    /// Consumer thread: removes the oldest change (after a successful peek).
    void pop() noexcept;
    /// Consumer thread: takes the oldest change; false when the ring is empty.
    bool pop(ParameterChange& change) noexcept;
    /// How many changes the ring holds at most.
    std::size_t capacity() const noexcept { return slots.size(); }

private:
    std::vector<ParameterChange> slots;
    std::size_t mask;
    // Free-running counters; each is written by one side only. Separate cache lines keep the two
    // sides from sharing one.
    alignas(64) std::atomic<std::size_t> writeCount{0};
    alignas(64) std::atomic<std::size_t> readCount{0};
};

inline ParameterQueue::ParameterQueue(std::size_t capacity) {
    std::size_t size = 1;
    while (size < capacity) size <<= 1;
    slots.resize(size);
    mask = size - 1;
}

inline bool ParameterQueue::push(const ParameterChange& change) noexcept {
    const std::size_t write = writeCount.load(std::memory_order_relaxed);
    if (write - readCount.load(std::memory_order_acquire) >= slots.size()) return false;
    slots[write & mask] = change;
    writeCount.store(write + 1, std::memory_order_release);
    return true;
}

inline bool ParameterQueue::peek(ParameterChange& change) const noexcept {
    const std::size_t read = readCount.load(std::memory_order_relaxed);
    if (read == writeCount.load(std::memory_order_acquire)) return false;
    change = slots[read & mask];
    return true;
}

inline void ParameterQueue::pop() noexcept {
    const std::size_t read = readCount.load(std::memory_order_relaxed);
    if (read != writeCount.load(std::memory_order_acquire)) readCount.store(read + 1, std::memory_order_release);
}

inline bool ParameterQueue::pop(ParameterChange& change) noexcept {
    if (!peek(change)) return false;
    pop();
    return true;
}

}  // namespace cobalt::host::live
