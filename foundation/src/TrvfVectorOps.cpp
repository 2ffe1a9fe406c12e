#include "TrvfVectorOps.h"

#include "SelectVectorOpsLevel.h"

#include <atomic>
#include <mutex>

TrvfVectorOps_t TrvfVectorOps = {};

namespace
{
std::atomic<bool> tableInstalled { false };
std::atomic<int> currentLevel { kCpuLevelUnset };
// Serialises installations: two threads constructing their first engine
// parts at once must not write the table over each other's reads.
std::mutex installMutex;

int RealIndex (int k) { return 2 * k; }
int ImagIndex (int k) { return 2 * k + 1; }

bool AlreadyServes (int maxLevel)
{
    return tableInstalled.load (std::memory_order_acquire)
           && (maxLevel == -1 || currentLevel.load (std::memory_order_relaxed) <= maxLevel);
}
} // namespace

void SetupVectorOps (int maxLevel)
{
    if (AlreadyServes (maxLevel))
        return;
    const std::lock_guard<std::mutex> lock (installMutex);
    // Another thread may have installed while this one waited.
    if (AlreadyServes (maxLevel))
        return;

    TrvfVectorOps.RealIndex = RealIndex;
    TrvfVectorOps.ImagIndex = ImagIndex;
    int level = InstallVectorOpsGen();
    const TrvfCpuLevel_t selected = SelectVectorOpsLevel (maxLevel);
    if (selected > kCpuLevelGeneric)
        level = selected;
    currentLevel.store (level, std::memory_order_relaxed);
    tableInstalled.store (true, std::memory_order_release);
}

TrvfCpuLevel_t GetVectorOpsLevel()
{
    return static_cast<TrvfCpuLevel_t> (currentLevel.load (std::memory_order_acquire));
}
