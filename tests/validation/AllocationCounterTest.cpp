// The counter behind the battery's real-time check sees every way of reaching the heap, only on the
// armed thread and only while armed.
#include "host/validation/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using cobalt::validation::AllocationScope;
using cobalt::validation::AllocationTally;
using cobalt::validation::countsMalloc;

// Opaque to the optimiser, so allocation pairs are not elided.
void* volatile sink = nullptr;

// Each row reaches the heap by one route and frees what it took, and the scope must see at least
// one allocation, one release and a non-zero first size. Rows going through the C allocation
// functions are skipped when countsMalloc() is false.
TEST(AllocationCounter, CountsEveryRouteToTheHeapWhileArmed) {
    struct Row {
        const char* name;
        bool viaMalloc;  ///< counted only where malloc itself is replaced
        std::function<void()> allocateAndRelease;
    };
    const Row rows[] = {
        {"new", false,
         [] {
             // Storing the pointer in the volatile sink keeps the new/delete pair from being
             // removed by the optimiser.
             int* p = new int(1);
             sink = p;
             delete p;
         }},
        {"new[]", false,
         [] {
             char* p = new char[100];
             sink = p;
             delete[] p;
         }},
        {"aligned new", false, [] { operator delete(operator new(64, std::align_val_t(64)), std::align_val_t(64)); }},
        {"nothrow new", false, [] { operator delete(operator new(16, std::nothrow)); }},
        {"vector growth", false,
         [] {
             // The vector frees its block when the lambda returns, still inside the armed scope,
             // which supplies the release the row expects.
             std::vector<float> grown;
             grown.resize(1000);
             sink = grown.data();
         }},
        {"string", false, [] { sink = &std::string(200, 'x')[0]; }},
        {"malloc", true,
         [] {
             sink = std::malloc(10);
             std::free(sink);
         }},
        {"calloc", true,
         [] {
             sink = std::calloc(10, 4);
             std::free(sink);
         }},
        {"realloc", true,
         [] {
             // realloc with a null pointer acts as malloc, so this row counts a fresh allocation.
             sink = std::realloc(nullptr, 32);
             std::free(sink);
         }},
        {"aligned_alloc", true,
         [] {
             sink = std::aligned_alloc(64, 128);
             std::free(sink);
         }},
        {"posix_memalign", true,
         [] {
             void* p = nullptr;
             // free(nullptr) does nothing, so the release below happens only if p was set.
             if (posix_memalign(&p, 64, 100) == 0) sink = p;
             std::free(p);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.viaMalloc && !countsMalloc()) continue;
        AllocationScope scope;
        row.allocateAndRelease();
        // The lambda has already returned and freed everything by now, so both allocations and
        // releases are complete in the tally.
        const AllocationTally tally = scope.finish();
        EXPECT_GE(tally.allocations, 1u);
        EXPECT_GE(tally.releases, 1u);
        EXPECT_GT(tally.firstSize, 0u);
    }
}

// The helper thread waits for stage 1, which is set only after the scope is armed here. It then
// allocates through malloc and new and sets stage 2. The scope finishes only after that, so the
// other thread's heap traffic falls inside the armed window and still must not be counted.
TEST(AllocationCounter, SeesOnlyTheArmedThread) {
    std::atomic<int> stage{0};
    std::thread other([&stage] {
        while (stage.load() != 1) std::this_thread::yield();
        sink = std::malloc(64);
        std::free(sink);
        delete new std::vector<double>(4096);
        stage = 2;
    });
    AllocationScope scope;
    // Set after the scope is constructed, which puts the other thread's allocations in the armed
    // period.
    stage = 1;
    while (stage.load() != 2) std::this_thread::yield();
    const AllocationTally tally = scope.finish();
    other.join();
    EXPECT_EQ(tally.allocations, 0u);
    EXPECT_EQ(tally.releases, 0u);
}

}  // namespace
