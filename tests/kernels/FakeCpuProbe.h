#pragma once

#include "CpuFeatures.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

// Presents a made-up processor to the kernel library for its lifetime: CPUID
// answers come from a table (unknown leaves read as zeros), XGETBV from one
// value, and every CPUID call is counted by leaf. Installing and removing it
// clears the library's feature and cache-size caches, so the real processor
// is asked afresh afterwards. One at a time; not for concurrent use.
class FakeCpuProbe
{
public:
    static constexpr int32_t kVendorEbx = 0x756E6547, kVendorEdx = 0x49656E69, kVendorEcx = 0x6C65746E;

    FakeCpuProbe()
    {
        current = this;
        previous = SetCpuProbe ({ &Cpuid, &Xgetbv });
    }
    ~FakeCpuProbe()
    {
        (void) SetCpuProbe (previous);
        current = nullptr;
    }
    FakeCpuProbe (const FakeCpuProbe&) = delete;
    FakeCpuProbe& operator= (const FakeCpuProbe&) = delete;

    void Set (int32_t leaf, int32_t subLeaf, int32_t eax, int32_t ebx, int32_t ecx, int32_t edx)
    {
        leaves[{ leaf, subLeaf }] = { eax, ebx, ecx, edx };
    }
    // Leaf 0 with the highest standard leaf and the vendor with cache descriptors.
    void SetDescriptorVendor (int32_t maxLeaf) { Set (0, 0, maxLeaf, kVendorEbx, kVendorEcx, kVendorEdx); }
    // Leaf 0 of a vendor whose leaf 2 is not read ("AuthenticAMD").
    void SetOtherVendor (int32_t maxLeaf) { Set (0, 0, maxLeaf, 0x68747541, 0x444D4163, 0x69746E65); }

    int Calls (int32_t leaf) const
    {
        const auto it = calls.find (leaf);
        return it == calls.end() ? 0 : it->second;
    }
    int TotalCalls() const
    {
        int total = 0;
        for (const auto& c : calls)
            total += c.second;
        return total;
    }
    void ResetCounts() { calls.clear(); }

    uint64_t xcr0 = 0x7;
    int xgetbvCalls = 0;

private:
    static void Cpuid (int32_t* record, int32_t leaf, int32_t subLeaf)
    {
        current->calls[leaf]++;
        const auto it = current->leaves.find ({ leaf, subLeaf });
        for (int i = 0; i < 4; ++i)
            record[i] = it == current->leaves.end() ? 0 : it->second[static_cast<std::size_t> (i)];
    }
    static uint64_t Xgetbv (uint32_t)
    {
        current->xgetbvCalls++;
        return current->xcr0;
    }

    static inline FakeCpuProbe* current = nullptr;
    CpuProbe_t previous {};
    std::map<std::pair<int32_t, int32_t>, std::array<int32_t, 4>> leaves;
    std::map<int32_t, int> calls;
};
