// Counts heap allocations made by one thread while it is armed. The validating process replaces
// operator new/delete (and, outside sanitizer builds, malloc and friends) with counting versions,
// so a plug-in loaded into it is counted too: its calls bind to the executable's definitions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cobalt::validation {

/// What the armed thread allocated and released.
struct AllocationTally {
    std::uint64_t allocations = 0;  ///< new, malloc, calloc, realloc, aligned allocations
    std::uint64_t releases = 0;     ///< delete and free of non-null pointers
    std::size_t firstSize = 0;      ///< size asked for by the first allocation
};

/// Starts counting on the calling thread (clears its tally).
void armAllocationCounter() noexcept;
/// Stops counting on the calling thread and answers what was seen since it was armed.
AllocationTally disarmAllocationCounter() noexcept;
/// Whether malloc and free are counted as well as operator new and delete (not in sanitizer builds,
/// where the sanitizer owns them).
bool countsMalloc() noexcept;

/// Counts the allocations of the calling thread for the lifetime of the object.
class AllocationScope {
public:
    AllocationScope() noexcept { armAllocationCounter(); }
    ~AllocationScope() {
        if (!done) disarmAllocationCounter();
    }
    AllocationScope(const AllocationScope&) = delete;
    AllocationScope& operator=(const AllocationScope&) = delete;
    /// Stops counting and answers the tally (once).
    AllocationTally finish() noexcept {
        done = true;
        return disarmAllocationCounter();
    }

private:
    bool done = false;
};

}  // namespace cobalt::validation
