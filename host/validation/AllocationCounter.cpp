// Replacement allocation functions that count while the calling thread is armed.
//
// operator new/delete are replaced in every build. malloc, calloc, realloc, free and the aligned
// variants are replaced only outside sanitizer builds: they forward to glibc's own entry points
// (__libc_malloc and friends), so memory from either side can be freed by the other. Sanitizers
// intercept those functions themselves and must keep them.
#include "host/validation/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define COBALT_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define COBALT_SANITIZER_BUILD 1
#endif
#endif

namespace cobalt::validation {
namespace {

// Executable-local thread storage: reached through the thread pointer, never allocated, so it is
// safe to touch from inside malloc.
thread_local bool armed = false;
thread_local AllocationTally tally;

inline void noteAllocation(std::size_t size) noexcept {
    if (!armed) return;
    if (tally.allocations++ == 0) tally.firstSize = size;
}

inline void noteRelease(const void* pointer) noexcept {
    if (armed && pointer) ++tally.releases;
}

}  // namespace

void armAllocationCounter() noexcept {
    tally = AllocationTally{};
    armed = true;
}

AllocationTally disarmAllocationCounter() noexcept {
    armed = false;
    return tally;
}

bool countsMalloc() noexcept {
#ifdef COBALT_SANITIZER_BUILD
    return false;
#else
    return true;
#endif
}

}  // namespace cobalt::validation

using cobalt::validation::noteAllocation;
using cobalt::validation::noteRelease;

#ifndef COBALT_SANITIZER_BUILD
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);

void* malloc(std::size_t size) {
    noteAllocation(size);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    noteAllocation(count * size);
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) {
    noteAllocation(size);
    return __libc_realloc(pointer, size);
}

void free(void* pointer) {
    noteRelease(pointer);
    __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size) {
    noteAllocation(size);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    noteAllocation(size);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    noteAllocation(size);
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer) return ENOMEM;
    *result = pointer;
    return 0;
}
}  // extern "C"
#endif

namespace {

void* allocate(std::size_t size) {
    noteAllocation(size);
    // Counted once: with malloc replaced as well, the inner call must not count again.
#ifndef COBALT_SANITIZER_BUILD
    void* pointer = __libc_malloc(size == 0 ? 1 : size);
#else
    void* pointer = std::malloc(size == 0 ? 1 : size);
#endif
    if (!pointer) throw std::bad_alloc();
    return pointer;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    noteAllocation(size);
    const auto align = static_cast<std::size_t>(alignment);
#ifndef COBALT_SANITIZER_BUILD
    void* pointer = __libc_memalign(align, size == 0 ? 1 : size);
#else
    void* pointer = std::aligned_alloc(align, (size + align - 1) / align * align);
#endif
    if (!pointer) throw std::bad_alloc();
    return pointer;
}

void release(void* pointer) noexcept {
    noteRelease(pointer);
#ifndef COBALT_SANITIZER_BUILD
    __libc_free(pointer);
#else
    std::free(pointer);
#endif
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }

void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete(void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { release(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept { release(pointer); }
