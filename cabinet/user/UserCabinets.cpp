/*
 * Keeps each side's user impulse, its last message and a convolution engine made from it at the
 * host rate. Every public change checks the side, takes lock_, goes through install and then bumps
 * generation_, so a reader that sees a new generation can fetch the impulse and message again.
 * install checks and prepares the impulse and builds the engine before it stores anything. Only
 * then does it set the impulse, the atomic flags and the length, and hand the engine to stage_; a
 * failure returns before any of these. prepareForRate rebuilds the engines when the host rate
 * changes.
 */
#include "cabinet/user/UserCabinets.h"

#include "cabinet/user/ImpulsePreparation.h"

#include <new>

namespace {

// The public entry points check this before indexing the per-side arrays; install does no check of
// its own and relies on its callers.
bool validSide(int side) { return side >= 0 && side < UserCabinets::sideCount; }

}  // namespace

std::string UserCabinets::install(int side, std::shared_ptr<const UserImpulse> impulse) {
    const auto s = static_cast<std::size_t>(side);
    // Null clears the side and cannot fail: no impulse, loaded false, length 0, and the stage is
    // given no engine for it.
    if (!impulse) {
        impulses_[s] = nullptr;
        loaded_[s].store(false, std::memory_order_release);
        preparedLengths_[s].store(0, std::memory_order_release);
        stage_.deliver(side, nullptr);
        return {};
    }
    // An unnamed impulse is reported as "impulse" at the start of the reason.
    std::string problem = checkUserImpulse(impulse->name.empty() ? std::string("impulse") : impulse->name,
                                           impulse->fileRate, impulse->samples.data(), impulse->samples.size());
    std::unique_ptr<PartitionedConvolver> engine;
    if (problem.empty()) {
        const PreparedImpulse prepared = prepareUserImpulse(*impulse, rate_);
        problem = prepared.error;
        // Only an allocation failure while building the engine is caught, and it becomes a message
        // instead of leaving the side half installed.
        try {
            if (problem.empty())
                engine = std::make_unique<PartitionedConvolver>(prepared.samples.data(),
                                                                static_cast<int>(prepared.samples.size()));
        } catch (const std::bad_alloc&) {
            problem = impulse->name + ": not enough memory for its engine";
        }
    }
    // Returning here leaves the side's previous impulse, flags, length and engine untouched.
    if (!problem.empty()) return problem;
    impulses_[s] = std::move(impulse);
    loaded_[s].store(true, std::memory_order_release);
    // engine is set at this point, because every path that left it null also set a problem.
    preparedLengths_[s].store(engine->length(), std::memory_order_release);
    stage_.deliver(side, std::move(engine));
    return {};
}

std::string UserCabinets::loadFile(int side, const std::string& path) {
    if (!validSide(side)) return "No such side";
    // The file is read before the lock is taken, so file I/O never holds lock_.
    const UserImpulseResult result = readUserImpulseFile(path);
    std::lock_guard<std::mutex> guard(lock_);
    // A read error becomes the message without touching the side, so a failed load keeps the
    // side's previous impulse.
    std::string problem = result.impulse ? install(side, result.impulse) : result.error;
    messages_[static_cast<std::size_t>(side)] = problem;
    // Every call bumps it, whether it succeeded or not.
    generation_.fetch_add(1, std::memory_order_acq_rel);
    return problem;
}

std::string UserCabinets::setImpulse(int side, std::shared_ptr<const UserImpulse> impulse) {
    if (!validSide(side)) return "No such side";
    std::lock_guard<std::mutex> guard(lock_);
    std::string problem = install(side, std::move(impulse));
    if (!problem.empty()) install(side, nullptr);  // a state's impulse that cannot play: built-in cabinet
    messages_[static_cast<std::size_t>(side)] = problem;
    generation_.fetch_add(1, std::memory_order_acq_rel);
    return problem;
}

void UserCabinets::setMessage(int side, const std::string& message) {
    if (!validSide(side)) return;
    std::lock_guard<std::mutex> guard(lock_);
    messages_[static_cast<std::size_t>(side)] = message;
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

void UserCabinets::dropImpulse(int side, const std::string& message) {
    if (!validSide(side)) return;
    std::lock_guard<std::mutex> guard(lock_);
    install(side, nullptr);
    messages_[static_cast<std::size_t>(side)] = message;
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

std::shared_ptr<const UserImpulse> UserCabinets::impulse(int side) const {
    if (!validSide(side)) return nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    return impulses_[static_cast<std::size_t>(side)];
}

std::string UserCabinets::message(int side) const {
    if (!validSide(side)) return {};
    std::lock_guard<std::mutex> guard(lock_);
    return messages_[static_cast<std::size_t>(side)];
}

void UserCabinets::prepareForRate(int sampleRate) {
    std::lock_guard<std::mutex> guard(lock_);
    if (sampleRate > 0 && sampleRate != rate_) {
        rate_ = sampleRate;
        for (int side = 0; side < sideCount; ++side) {
            const auto s = static_cast<std::size_t>(side);
            if (!impulses_[s]) continue;
            // Reinstalls from the kept file-rate impulse so the engine is remade at the new rate.
            // A failure drops the side and records why, and only this case bumps generation_.
            const std::string problem = install(side, impulses_[s]);
            if (!problem.empty()) {
                install(side, nullptr);
                messages_[s] = problem;
                generation_.fetch_add(1, std::memory_order_acq_rel);
            }
        }
    }
    // The reset runs even when the rate is unchanged or not positive, with rate_ as it now stands.
    stage_.reset(rate_);
}

int UserCabinets::rate() const {
    std::lock_guard<std::mutex> guard(lock_);
    return rate_;
}
