// Public entry points of one copy of the large-order path, included at global
// scope by the copy's .cpp with TRV_LARGE_NS (the copy's namespace) and
// TRV_LARGE_NAME (appends the copy's suffix) defined.

void TRV_LARGE_NAME (FftGatherTile) (const float* src, float* tile, int32_t stride, int32_t rows, int32_t cols)
{
    TRV_LARGE_NS::GatherTile (src, tile, stride, rows, cols);
    TRV_LARGE_NS::VLeave();
}

void TRV_LARGE_NAME (FftScatterTile) (float* dst, const float* tile, int32_t stride, int32_t rows, int32_t cols, int32_t interleave)
{
    TRV_LARGE_NS::ScatterTile (dst, tile, stride, rows, cols, interleave);
    TRV_LARGE_NS::VLeave();
}

void TRV_LARGE_NAME (FftForwardRadix8Pass) (float* data, float*, int32_t h, int32_t g, const float* twiddles)
{
    TRV_LARGE_NS::TileRadix8Pass<false> (data, h, g, twiddles);
    TRV_LARGE_NS::VLeave();
}

void TRV_LARGE_NAME (FftInverseRadix8Pass) (float* data, float*, int32_t h, int32_t g, const float* twiddles)
{
    TRV_LARGE_NS::TileRadix8Pass<true> (data, h, g, twiddles);
    TRV_LARGE_NS::VLeave();
}

void TRV_LARGE_NAME (FftForwardRadix4Pass) (float* data, float*, int32_t h, int32_t g, const float* twiddles)
{
    TRV_LARGE_NS::TileRadix4Pass<false> (data, h, g, twiddles);
    TRV_LARGE_NS::VLeave();
}

void TRV_LARGE_NAME (FftInverseRadix4Pass) (float* data, float*, int32_t h, int32_t g, const float* twiddles)
{
    TRV_LARGE_NS::TileRadix4Pass<true> (data, h, g, twiddles);
    TRV_LARGE_NS::VLeave();
}

void TRV_LARGE_NAME (FftPermuteTileBySwapList) (float* tile, int64_t n, const int32_t* list)
{
    TRV_LARGE_NS::PermuteTileBySwapList (tile, n, list);
}

void TRV_LARGE_NAME (FftBitReversePermuteInPlace) (float* data, int64_t n, const int32_t* table)
{
    TRV_LARGE_NS::BitReversePermuteInPlace (data, n, table);
}

void TRV_LARGE_NAME (FftBitReversePermuteCopy) (const float* src, float* dst, int64_t n, const int32_t* table)
{
    TRV_LARGE_NS::BitReversePermuteCopy (src, dst, n, table);
}

KernelStatus_t TRV_LARGE_NAME (CopyBytes) (const void* src, void* dst, int32_t byteCount)
{
    const KernelStatus_t status = TRV_LARGE_NS::CopyBytesChecked (src, dst, byteCount);
    TRV_LARGE_NS::VLeave();
    return status;
}

const LargeOrderLayout* TRV_LARGE_NAME (LargeOrderLayout) () { return &TRV_LARGE_NS::kLayout; }

void TRV_LARGE_NAME (LargeFftSizes) (int32_t k, const LargeOrderLayout* layout, int32_t* planBytes, int32_t* initBytes, int32_t* workBytes)
{
    TRV_LARGE_NS::Sizes (k, TRV_LARGE_NS::LayoutOrDefault (layout), planBytes, initBytes, workBytes);
}

void* TRV_LARGE_NAME (LargeFftBuildTables) (LargeFftTables* tables, int32_t k, const float* sineTable, int32_t sineOrder, void* dst,
                                            const LargeFftBuilders* builders, const LargeOrderLayout* layout)
{
    return TRV_LARGE_NS::BuildTables (tables, k, sineTable, sineOrder, dst, builders, TRV_LARGE_NS::LayoutOrDefault (layout));
}

void TRV_LARGE_NAME (LargeFftRun) (const LargeFftTables* tables, const float* src, float* dst, int32_t k, float* work, int32_t inverse,
                                   const LargeOrderLayout* layout)
{
    TRV_LARGE_NS::Run (tables, src, dst, k, work, inverse != 0, TRV_LARGE_NS::LayoutOrDefault (layout));
    TRV_LARGE_NS::VLeave();
}

// Permutation siblings for 4-, 8- and 16-byte elements.
void TRV_LARGE_NAME (FftPermuteTileBySwapListW4) (float* data, int64_t n, const int32_t* list) { TRV_LARGE_NS::PermuteBySwapListW<4> (data, n, list); }
void TRV_LARGE_NAME (FftPermuteTileBySwapListW4Twin) (float* data, int64_t n, const int32_t* list) { TRV_LARGE_NS::PermuteBySwapListW<4> (data, n, list); }
void TRV_LARGE_NAME (FftPermuteTileBySwapListW8Narrow) (float* data, int64_t n, const int32_t* list) { TRV_LARGE_NS::PermuteBySwapListW<8> (data, n, list); }
void TRV_LARGE_NAME (FftPermuteTileBySwapListW8Wide) (float* data, int64_t n, const int32_t* list) { TRV_LARGE_NS::PermuteBySwapListW<8> (data, n, list); }
void TRV_LARGE_NAME (FftPermuteTileBySwapListW16) (float* data, int64_t n, const int32_t* list) { TRV_LARGE_NS::PermuteBySwapListW<16> (data, n, list); }
void TRV_LARGE_NAME (FftPermuteTileBySwapListCopyW4) (const float* src, float* dst, int64_t n, const int32_t* list)
{
    TRV_LARGE_NS::PermuteBySwapListCopyW<4> (src, dst, n, list);
}
void TRV_LARGE_NAME (FftPermuteTileBySwapListCopyW8) (const float* src, float* dst, int64_t n, const int32_t* list)
{
    TRV_LARGE_NS::PermuteBySwapListCopyW<8> (src, dst, n, list);
}
void TRV_LARGE_NAME (FftBitReversePermuteInPlaceW4) (float* data, int64_t n, const int32_t* table) { TRV_LARGE_NS::BitReverseInPlaceW<4> (data, n, table); }
void TRV_LARGE_NAME (FftBitReversePermuteInPlaceW8) (float* data, int64_t n, const int32_t* table) { TRV_LARGE_NS::BitReverseInPlaceW<8> (data, n, table); }
void TRV_LARGE_NAME (FftBitReversePermuteInPlaceW16) (float* data, int64_t n, const int32_t* table) { TRV_LARGE_NS::BitReverseInPlaceW<16> (data, n, table); }
void TRV_LARGE_NAME (FftBitReversePermuteCopyW4) (const float* src, float* dst, int64_t n, const int32_t* table)
{
    TRV_LARGE_NS::BitReverseCopyW<4> (src, dst, n, table);
}
void TRV_LARGE_NAME (FftBitReversePermuteCopyW8) (const float* src, float* dst, int64_t n, const int32_t* table)
{
    TRV_LARGE_NS::BitReverseCopyW<8> (src, dst, n, table);
}
void TRV_LARGE_NAME (FftBitReversePermuteCopyW16) (const float* src, float* dst, int64_t n, const int32_t* table)
{
    TRV_LARGE_NS::BitReverseCopyW<16> (src, dst, n, table);
}

// ---------------------------------------------------------------------------
// The large orders of the real FFT, reading and writing the plan header.

namespace TRV_LARGE_NS
{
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

static void StoreTables (RealFftPlan* plan, const LargeFftTables& t)
{
    plan->workBytes = t.workBytes;
    plan->bitReverseTable = t.bitReverseTable;
    plan->radixTwiddles = t.radixTwiddles;
    for (int i = 0; i < 3; ++i)
        plan->levelTwiddles[i] = t.levelTwiddles[i];
}

static const LargeFftBuilders kBuilders { TRV_LARGE_NAME (FftBuildRadixTwiddles), FftBuildBitReverseTable };
} // namespace TRV_LARGE_NS

void TRV_LARGE_NAME (RealFftLargeOrderSizes) (int32_t k, int32_t* planBytes, int32_t* initBytes, int32_t* workBytes)
{
    TRV_LARGE_NS::Sizes (k, TRV_LARGE_NS::kLayout, planBytes, initBytes, workBytes);
}

void TRV_LARGE_NAME (RealFftLargeOrderSizesLevel) (int32_t k, int32_t depth, int32_t* planBytes, int32_t* initBytes, int32_t* workBytes)
{
    (void) depth; // the sizes of a level do not depend on how deep it lies
    int64_t plan = 0, work = 0;
    TRV_LARGE_NS::LevelSizes (k, TRV_LARGE_NS::kLayout, plan, work);
    *planBytes = int32_t (plan);
    *initBytes = 0;
    *workBytes = int32_t (work);
}

void* TRV_LARGE_NAME (FftPlanLargeOrder) (RealFftPlan* plan, int32_t k, const float* sineTable, int32_t sineOrder, void* dst, void* initEnd)
{
    (void) initEnd;
    LargeFftTables t = TRV_LARGE_NS::TablesOf (plan);
    void* end = TRV_LARGE_NS::BuildTables (&t, k, sineTable, sineOrder, dst, &TRV_LARGE_NS::kBuilders, TRV_LARGE_NS::kLayout);
    TRV_LARGE_NS::StoreTables (plan, t);
    return end;
}

void* TRV_LARGE_NAME (FftPlanLargeOrderLevel) (RealFftPlan* plan, int32_t k, const float* sineTable, int32_t sineOrder, int32_t depth,
                                               void* dst, void* initEnd)
{
    (void) initEnd;
    LargeFftTables t = TRV_LARGE_NS::TablesOf (plan);
    void* end = TRV_LARGE_NS::BuildLevel (&t, k, sineTable, sineOrder, depth, static_cast<float*> (dst), &TRV_LARGE_NS::kBuilders,
                                          TRV_LARGE_NS::kLayout);
    TRV_LARGE_NS::StoreTables (plan, t);
    return end;
}

void TRV_LARGE_NAME (CplxFftForwardLarge) (const RealFftPlan* plan, const float* src, float* dst, int32_t k, float* work)
{
    const LargeFftTables t = TRV_LARGE_NS::TablesOf (plan);
    TRV_LARGE_NS::Run (&t, src, dst, k, work, false, TRV_LARGE_NS::kLayout);
    TRV_LARGE_NS::VLeave();
}

void TRV_LARGE_NAME (CplxFftInverseLarge) (const RealFftPlan* plan, const float* src, float* dst, int32_t k, float* work)
{
    const LargeFftTables t = TRV_LARGE_NS::TablesOf (plan);
    TRV_LARGE_NS::Run (&t, src, dst, k, work, true, TRV_LARGE_NS::kLayout);
    TRV_LARGE_NS::VLeave();
}

void TRV_LARGE_NAME (CplxFftForwardLargeLevel) (const RealFftPlan* plan, float* data, int32_t k, int32_t depth, float* work)
{
    const LargeFftTables t = TRV_LARGE_NS::TablesOf (plan);
    TRV_LARGE_NS::RunLevel<false> (&t, data, k, depth, work, TRV_LARGE_NS::kLayout);
    TRV_LARGE_NS::VLeave();
}

void TRV_LARGE_NAME (CplxFftInverseLargeLevel) (const RealFftPlan* plan, float* data, int32_t k, int32_t depth, float* work)
{
    const LargeFftTables t = TRV_LARGE_NS::TablesOf (plan);
    TRV_LARGE_NS::RunLevel<true> (&t, data, k, depth, work, TRV_LARGE_NS::kLayout);
    TRV_LARGE_NS::VLeave();
}
