#include "cabinet/user/PartitionPlan.h"

#include <cmath>
#include <limits>

int PartitionPlan::coveredLength() const noexcept {
    int covered = headLength;
    for (const PartitionLevel& level : levels) covered = level.blockSize + level.blockSize * level.partitionCount;
    return levels.empty() ? headLength : covered;
}

int PartitionPlan::largestBlock() const noexcept { return levels.empty() ? headLength : levels.back().blockSize; }

namespace {

constexpr int smallestHead = 16;
constexpr int largestHead = 256;

/// Cost per sample of one level: a forward and an inverse transform of 2B points and P bin products
/// of B + 1 bins per block of B samples.
double levelCost(int blockSize, int partitionCount, const PartitionCosts& costs) {
    const double points = 2.0 * blockSize;
    const double transforms = 2.0 * costs.fftPointStage * points * std::log2(points);
    const double products = costs.binProduct * partitionCount * (blockSize + 1.0);
    return (transforms + products) / blockSize + costs.sample;
}

/// The cheapest levels for samples blockSize ... length-1, the first level having `blockSize`.
PartitionPlan cheapestFrom(int blockSize, int length, int largestBlock, const PartitionCosts& costs) {
    PartitionPlan best;
    // Either this level is the last one and covers the rest ...
    const int lastCount = (length - blockSize + blockSize - 1) / blockSize;
    best.levels.push_back({blockSize, lastCount});
    best.costPerSample = levelCost(blockSize, lastCount, costs);
    // ... or it covers up to a larger block size, where the next level starts.
    for (int ratio = 2; ratio <= 16; ratio *= 2) {
        const int next = blockSize * ratio;
        if (next > largestBlock || next >= length) break;
        PartitionPlan rest = cheapestFrom(next, length, largestBlock, costs);
        const double cost = levelCost(blockSize, ratio - 1, costs) + rest.costPerSample;
        if (cost < best.costPerSample) {
            best.levels.assign(1, {blockSize, ratio - 1});
            best.levels.insert(best.levels.end(), rest.levels.begin(), rest.levels.end());
            best.costPerSample = cost;
        }
    }
    return best;
}

}  // namespace

PartitionPlan planPartitions(int length, int largestBlock, const PartitionCosts& costs) {
    PartitionPlan best;
    best.costPerSample = std::numeric_limits<double>::infinity();
    for (int head = smallestHead; head <= largestHead; head *= 2) {
        PartitionPlan plan;
        plan.headLength = head;
        plan.costPerSample = costs.headTap * head;
        if (length > head) {
            const PartitionPlan levels = cheapestFrom(head, length, largestBlock, costs);
            plan.levels = levels.levels;
            plan.costPerSample += levels.costPerSample;
        }
        if (plan.costPerSample < best.costPerSample) best = plan;
        if (length <= head) break;  // a longer head only costs more
    }
    return best;
}
