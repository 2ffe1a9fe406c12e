// Public entry points of one copy of the large-order path, included at global
// scope by the copy's .cpp with TRV_KNS (the copy's namespace) and
// TRV_KSUFFIX (the copy's suffix) defined.
#include "shared/copy-names-inl.h"

// Row r is read from float 2 * r * stride and packed at float 2 * r * cols, so stride 64 puts row
// 3 at float 384 of src. Each step moves 2 * kLanes floats, so cols must be a multiple of kLanes
// or the last step runs past the row.
void TRV_KNAME (FftGatherTile) (const float* src, float* tile, int32_t stride, int32_t rows, int32_t cols)
{
    TRV_KNS::GatherTile (src, tile, stride, rows, cols);
    TRV_KNS::VLeave();
}

// A nonzero interleave turns each split block into re, im pairs as it is written; zero moves the
// blocks unchanged, which an enclosing level or the tiled bit reversal relies on.
void TRV_KNAME (FftScatterTile) (float* dst, const float* tile, int32_t stride, int32_t rows, int32_t cols, int32_t interleave)
{
    TRV_KNS::ScatterTile (dst, tile, stride, rows, cols, interleave);
    TRV_KNS::VLeave();
}

// Works in place on 8 * g * h values and ignores the second pointer. Every group reads the same 7
// * h complex factors, so the table does not grow with g.
void TRV_KNAME (FftForwardRadix8Pass) (float* data, float*, int32_t h, int32_t g, const float* twiddles)
{
    TRV_KNS::TileRadix8Pass<false> (data, h, g, twiddles);
    TRV_KNS::VLeave();
}

// Takes the forward table unchanged: CMul conjugates the factors as it multiplies.
void TRV_KNAME (FftInverseRadix8Pass) (float* data, float*, int32_t h, int32_t g, const float* twiddles)
{
    TRV_KNS::TileRadix8Pass<true> (data, h, g, twiddles);
    TRV_KNS::VLeave();
}

// The value of g also selects the table format. For h = 64, g > 1 reads 3 * 64 = 192 complex
// factors, while g = 1 reads only 64, two for each of the first 32 positions. A table built for
// one case gives wrong results in the other.
void TRV_KNAME (FftForwardRadix4Pass) (float* data, float*, int32_t h, int32_t g, const float* twiddles)
{
    TRV_KNS::TileRadix4Pass<false> (data, h, g, twiddles);
    TRV_KNS::VLeave();
}

void TRV_KNAME (FftInverseRadix4Pass) (float* data, float*, int32_t h, int32_t g, const float* twiddles)
{
    TRV_KNS::TileRadix4Pass<true> (data, h, g, twiddles);
    TRV_KNS::VLeave();
}

// The list holds pairs of float offsets up to a 0, then single fixed points up to a second 0; both
// terminators must be present. With n below 4 the list is not read.
void TRV_KNAME (FftPermuteTileBySwapList) (float* tile, int64_t n, const int32_t* list)
{
    TRV_KNS::PermuteTileBySwapList (tile, n, list);
}

// Blocks are visited from the last down and a pair is exchanged only when its partner is not below
// p; otherwise the second visit would undo the first. Below 16 values the table is not read.
void TRV_KNAME (FftBitReversePermuteInPlace) (float* data, int64_t n, const int32_t* table)
{
    TRV_KNS::BitReversePermuteInPlace (data, n, table);
}

// Above 65536 values the loop reads one entry ahead, so the table needs n/16 + 1 readable entries:
// 8193 for n = 131072. From 16 values on, src and dst must not overlap, because blocks are written
// while others are still unread.
void TRV_KNAME (FftBitReversePermuteCopy) (const float* src, float* dst, int64_t n, const int32_t* table)
{
    TRV_KNS::BitReversePermuteCopy (src, dst, n, table);
}

// A count of zero is refused with kKernelBadLength rather than treated as an empty copy; null
// pointers are reported first.
KernelStatus_t TRV_KNAME (CopyBytes) (const void* src, void* dst, int32_t byteCount)
{
    const KernelStatus_t status = TRV_KNS::CopyBytesChecked (src, dst, byteCount);
    TRV_KNS::VLeave();
    return status;
}

const LargeOrderLayout* TRV_KNAME (LargeOrderLayout)() { return &TRV_KNS::kLayout; }

namespace TRV_KNS
{
static constexpr LargeOrderSplitRows SplitRowsOf (const LargeOrderLayout& lay)
{
    // The empty braces are needed: before C++20 a constexpr function may not declare an
    // uninitialised local.
    LargeOrderSplitRows rows {};
    // Covers orders 0 to 28, the highest that CheckLayout accepts.
    for (int k = 0; k < 29; ++k)
    {
        rows.entry[k][0] = lay.split[k];
        rows.entry[k][1] = lay.tile[k];
    }
    return rows;
}
} // namespace TRV_KNS

// Constant-initialised from the layout: no initialiser runs at start-up.
constexpr LargeOrderSplitRows TRV_KNAME (LargeOrderSplitTable) = TRV_KNS::SplitRowsOf (TRV_KNS::kLayout);

// The sizes are zeroed before the layout is checked, so a refused order leaves three zeros. For
// example, k = 10 with a split of 0 and below tiledFrom needs 4096 bytes of factors plus 1056 for
// the bit reversal table, 5152 in all, and no work buffer.
KernelStatus_t TRV_KNAME (LargeFftSizes) (int32_t k, const LargeOrderLayout* layout, int32_t* planBytes, int32_t* initBytes, int32_t* workBytes)
{
    if (planBytes == nullptr || initBytes == nullptr || workBytes == nullptr)
        return kKernelNullPointer;
    *planBytes = *initBytes = *workBytes = 0;
    const LargeOrderLayout& lay = TRV_KNS::LayoutOrDefault (layout);
    // The -1 skips the sine table test, as sizes do not depend on it. The check also bounds both
    // sizes to 32 bits, which makes the narrowing in Sizes exact.
    const KernelStatus_t status = TRV_KNS::CheckLayout (k, lay, -1);
    if (status != kKernelOk)
        return status;
    TRV_KNS::Sizes (k, lay, planBytes, initBytes, workBytes);
    return kKernelOk;
}

// The tables are laid out in dst as bit reversal first, then factors from the innermost level
// outward. The struct keeps pointers into dst, so dst must outlive it. The scale fields are not
// written here; the caller sets them.
KernelStatus_t TRV_KNAME (LargeFftBuildTables) (LargeFftTables* tables, int32_t k, const float* sineTable, int32_t sineOrder, void* dst, const LargeFftBuilders* builders, const LargeOrderLayout* layout, void** end)
{
    // Cleared before any test, so every failure returns a null end.
    if (end != nullptr)
        *end = nullptr;
    if (tables == nullptr || sineTable == nullptr || dst == nullptr || builders == nullptr || builders->radixTwiddles == nullptr
        || builders->bitReverseTable == nullptr)
        return kKernelNullPointer;
    const LargeOrderLayout& lay = TRV_KNS::LayoutOrDefault (layout);
    // A sineOrder from 0 to k - 1 is refused: with order 10 and k = 12 the radix-2 stride 1024 >>
    // 12 would be 0 and every factor would become 1.
    const KernelStatus_t status = TRV_KNS::CheckLayout (k, lay, sineOrder);
    if (status != kKernelOk)
        return status;
    void* e = TRV_KNS::BuildTables (tables, k, sineTable, sineOrder, dst, builders, lay);
    if (end != nullptr)
        *end = e;
    return kKernelOk;
}

// Pass the same k and layout as when the tables were built: the check shows that the layout can
// run, not that it matches them. Equal src and dst select the in-place bit reversal.
KernelStatus_t TRV_KNAME (LargeFftRun) (const LargeFftTables* tables, const float* src, float* dst, int32_t k, float* work, int32_t inverse, const LargeOrderLayout* layout)
{
    if (tables == nullptr || src == nullptr || dst == nullptr || tables->bitReverseTable == nullptr
        || (tables->workBytes > 0 && work == nullptr))
        return kKernelNullPointer;
    const LargeOrderLayout& lay = TRV_KNS::LayoutOrDefault (layout);
    const KernelStatus_t status = TRV_KNS::CheckLayout (k, lay, -1);
    if (status != kKernelOk)
        return status;
    TRV_KNS::Run (tables, src, dst, k, work, inverse != 0, lay);
    TRV_KNS::VLeave();
    return kKernelOk;
}

// Expects bit-reversed input and n/2 factor pairs. With 4 lanes, r0 i0 r1 i1 r2 i2 r3 i3 ends as
// r0 r1 r2 r3 i0 i1 i2 i3 unless form is 1.
void TRV_KNAME (CplxFftForwardRadix2Passes) (float* data, int64_t n, const float* twiddles, int32_t form)
{
    if (! TRV_KNS::IsPowerOfTwo (n)) // no length to transform: the pairs would run past the array
        return;
    TRV_KNS::Radix2Passes<false> (data, n, twiddles);
    if (form != 1 && n >= TRV_KNS::kLanes) // fewer values than a split block stay interleaved
        TRV_KNS::InterleavedToSplit (data, n);
}

// No scaling is applied, so a forward and inverse round trip over 8 values returns them multiplied
// by 8.
void TRV_KNAME (CplxFftInverseRadix2Passes) (float* data, int64_t n, const float* twiddles, int32_t form)
{
    if (! TRV_KNS::IsPowerOfTwo (n)) // no length to transform: the pairs would run past the array
        return;
    TRV_KNS::Radix2Passes<true> (data, n, twiddles);
    if (form != 1 && n >= TRV_KNS::kLanes)
        TRV_KNS::InterleavedToSplit (data, n);
}

// Permutation siblings for 4-, 8- and 16-byte elements.
void TRV_KNAME (FftPermuteTileBySwapListW4) (float* data, int64_t n, const int32_t* list) { TRV_KNS::PermuteBySwapListW<4> (data, n, list); }
// Shares its template instance with the plain W4 entry, so a change there reaches both.
void TRV_KNAME (FftPermuteTileBySwapListW4Twin) (float* data, int64_t n, const int32_t* list) { TRV_KNS::PermuteBySwapListW<4> (data, n, list); }
void TRV_KNAME (FftPermuteTileBySwapListW8Narrow) (float* data, int64_t n, const int32_t* list) { TRV_KNS::PermuteBySwapListW<8> (data, n, list); }
void TRV_KNAME (FftPermuteTileBySwapListW8Wide) (float* data, int64_t n, const int32_t* list) { TRV_KNS::PermuteBySwapListW<8> (data, n, list); }
void TRV_KNAME (FftPermuteTileBySwapListW16) (float* data, int64_t n, const int32_t* list) { TRV_KNS::PermuteBySwapListW<16> (data, n, list); }
void TRV_KNAME (FftPermuteTileBySwapListCopyW4) (const float* src, float* dst, int64_t n, const int32_t* list)
{
    TRV_KNS::PermuteBySwapListCopyW<4> (src, dst, n, list);
}
void TRV_KNAME (FftPermuteTileBySwapListCopyW8) (const float* src, float* dst, int64_t n, const int32_t* list)
{
    TRV_KNS::PermuteBySwapListCopyW<8> (src, dst, n, list);
}
void TRV_KNAME (FftBitReversePermuteInPlaceW4) (float* data, int64_t n, const int32_t* table) { TRV_KNS::BitReverseInPlaceW<4> (data, n, table); }
void TRV_KNAME (FftBitReversePermuteInPlaceW8) (float* data, int64_t n, const int32_t* table) { TRV_KNS::BitReverseInPlaceW<8> (data, n, table); }
void TRV_KNAME (FftBitReversePermuteInPlaceW16) (float* data, int64_t n, const int32_t* table) { TRV_KNS::BitReverseInPlaceW<16> (data, n, table); }
void TRV_KNAME (FftBitReversePermuteCopyW4) (const float* src, float* dst, int64_t n, const int32_t* table)
{
    TRV_KNS::BitReverseCopyW<4> (src, dst, n, table);
}
void TRV_KNAME (FftBitReversePermuteCopyW8) (const float* src, float* dst, int64_t n, const int32_t* table)
{
    TRV_KNS::BitReverseCopyW<8> (src, dst, n, table);
}
void TRV_KNAME (FftBitReversePermuteCopyW16) (const float* src, float* dst, int64_t n, const int32_t* table)
{
    TRV_KNS::BitReverseCopyW<16> (src, dst, n, table);
}

// ---------------------------------------------------------------------------
// The large orders of the real FFT, reading and writing the plan header.

namespace TRV_KNS
{
// Copies pointers, not table contents, so the result is valid only while the plan's buffer is.
static LargeFftTables TablesOf (const RealFftPlan* plan)
{
    LargeFftTables t;
    t.workBytes = plan->workBytes;
    t.scaleForward = plan->scaleForward;
    t.scaleInverse = plan->scaleInverse;
    t.scaleFactor = plan->scaleFactor;
    t.bitReverseTable = plan->bitReverseTable;
    t.radixTwiddles = plan->radixTwiddles;
    for (int i = 0; i < 3; ++i)
        t.levelTwiddles[i] = plan->levelTwiddles[i];
    return t;
}

// Writes back only the fields a build can set. A field added to the build must be added here and
// in TablesOf.
static void StoreTables (RealFftPlan* plan, const LargeFftTables& t)
{
    plan->workBytes = t.workBytes;
    plan->bitReverseTable = t.bitReverseTable;
    plan->radixTwiddles = t.radixTwiddles;
    for (int i = 0; i < 3; ++i)
        plan->levelTwiddles[i] = t.levelTwiddles[i];
}

static const LargeFftBuilders kBuilders { TRV_KNAME (FftBuildRadixTwiddles), FftBuildBitReverseTable };
} // namespace TRV_KNS

void TRV_KNAME (RealFftLargeOrderSizes) (int32_t k, int32_t* planBytes, int32_t* initBytes, int32_t* workBytes)
{
    TRV_KNS::Sizes (k, TRV_KNS::kLayout, planBytes, initBytes, workBytes);
}

void TRV_KNAME (RealFftLargeOrderSizesLevel) (int32_t k, int32_t depth, int32_t* planBytes, int32_t* initBytes, int32_t* workBytes)
{
    (void) depth; // the sizes of a level do not depend on how deep it lies
    int64_t plan = 0, work = 0;
    // Leaves out the bit reversal table and the 65536-byte work minimum of tiled orders, which
    // only the whole transform needs.
    TRV_KNS::LevelSizes (k, TRV_KNS::kLayout, plan, work);
    *planBytes = int32_t (plan);
    *initBytes = 0;
    *workBytes = int32_t (work);
}

void* TRV_KNAME (FftPlanLargeOrder) (RealFftPlan* plan, int32_t k, const float* sineTable, int32_t sineOrder, void* dst, void* initEnd)
{
    (void) initEnd;
    // Starts from the plan's values because a split of 0 sets no radixTwiddles; StoreTables then
    // writes the old pointer back unchanged.
    LargeFftTables t = TRV_KNS::TablesOf (plan);
    void* end = TRV_KNS::BuildTables (&t, k, sineTable, sineOrder, dst, &TRV_KNS::kBuilders, TRV_KNS::kLayout);
    TRV_KNS::StoreTables (plan, t);
    return end;
}

void* TRV_KNAME (FftPlanLargeOrderLevel) (RealFftPlan* plan, int32_t k, const float* sineTable, int32_t sineOrder, int32_t depth, void* dst, void* initEnd)
{
    (void) initEnd;
    LargeFftTables t = TRV_KNS::TablesOf (plan);
    // Fills the column tables from this depth inward and leaves the bit reversal table alone.
    void* end = TRV_KNS::BuildLevel (&t, k, sineTable, sineOrder, depth, static_cast<float*> (dst), &TRV_KNS::kBuilders, TRV_KNS::kLayout);
    TRV_KNS::StoreTables (plan, t);
    return end;
}

void TRV_KNAME (CplxFftForwardLarge) (const RealFftPlan* plan, const float* src, float* dst, int32_t k, float* work)
{
    const LargeFftTables t = TRV_KNS::TablesOf (plan);
    TRV_KNS::Run (&t, src, dst, k, work, false, TRV_KNS::kLayout);
    TRV_KNS::VLeave();
}

void TRV_KNAME (CplxFftInverseLarge) (const RealFftPlan* plan, const float* src, float* dst, int32_t k, float* work)
{
    const LargeFftTables t = TRV_KNS::TablesOf (plan);
    TRV_KNS::Run (&t, src, dst, k, work, true, TRV_KNS::kLayout);
    TRV_KNS::VLeave();
}

// Does no bit reversal, so data must already be in that order. Depth 0 ends interleaved, deeper
// levels in split blocks; a depth outside 0 to 2 returns with data untouched.
void TRV_KNAME (CplxFftForwardLargeLevel) (const RealFftPlan* plan, float* data, int32_t k, int32_t depth, float* work)
{
    const LargeFftTables t = TRV_KNS::TablesOf (plan);
    TRV_KNS::RunLevel<false> (&t, data, k, depth, work, TRV_KNS::kLayout);
    TRV_KNS::VLeave();
}

void TRV_KNAME (CplxFftInverseLargeLevel) (const RealFftPlan* plan, float* data, int32_t k, int32_t depth, float* work)
{
    const LargeFftTables t = TRV_KNS::TablesOf (plan);
    // The depth must be the one the level was built at, since it picks the entry of levelTwiddles.
    TRV_KNS::RunLevel<true> (&t, data, k, depth, work, TRV_KNS::kLayout);
    TRV_KNS::VLeave();
}
