// The real FFT's size query, plan set-up and transforms, written once for the
// three copies. A transform of order n takes one of these paths:
//   n <= 4: one real codelet;
//   n <= kSmallMaxOrder: a complex codelet of N/2 points and the real-signal pass;
//   n <= kMediumMaxOrder: the medium complex FFT (the SSE3 copy's order 17: a
//   bit-reversal permutation and the block transform) and the real-signal pass;
//   above: the large-order path, through the LargeOrder* call points that the
//   copy defines (they refuse with -15 while kLargeOrderPath is false).
//
// Included inside a copy's namespace after the tables, the passes, the medium
// transform, kForwardTable / kInverseTable, ScaleInPlace and the LargeOrder*
// call points.

static constexpr int kSmallMaxOrder = kLanes == 8 ? 7 : 6;
static constexpr int kHeaderBytes = (int) sizeof (RealFftPlan);
static constexpr int32_t kPlanCopyTag = kCopy == kCopyAvx     ? kRealFftPlanCopyTagAvx
                                        : kCopy == kCopySse41 ? kRealFftPlanCopyTagSse41
                                                              : kRealFftPlanCopyTagSse3;

static inline bool OrderServed (int order)
{
    return order >= 0 && order <= 29 && (order <= kMediumMaxOrder || kLargeOrderPath);
}

static inline int32_t SplitTableBytes (int order)
{
    const int64_t n = (int64_t) 1 << order;
    return order >= kTwoLevelFromOrder ? AlignBytes32 (8 * (1024 + n / 4096)) : AlignBytes32 (2 * n);
}

static KernelStatus_t QuerySizes (int order, int flag, int hint, int* planBytes, int* initBytes, int* workBytes)
{
    (void) hint; // the hint does not enter the sizes
    if (order < 0 || order > 30)
        return kKernelBadFftOrder;
    if (planBytes == nullptr || initBytes == nullptr || workBytes == nullptr)
        return kKernelNullPointer;
    if (flag != 1 && flag != 2 && flag != 4 && flag != 8)
        return kKernelBadFftFlag;
    if (! OrderServed (order))
        return kKernelBadFftOrder;
    if (order <= 4)
    {
        *planBytes = 168;
        *initBytes = 0;
        *workBytes = 0;
        return kKernelOk;
    }
    const int k = order - 1;
    int32_t plan = 0, init = 0, work = 0;
    if (order > kMediumMaxOrder)
    {
        const KernelStatus_t status = LargeOrderSizes (k, &plan, &init, &work);
        if (status != kKernelOk)
            return status;
    }
    else if (order > kSmallMaxOrder)
    {
        plan = AlignBytes32 (((int64_t) 1 << k) + 4) + AlignBytes32 (((int64_t) 8 << k) + 8);
        work = AlignBytes32 ((int64_t) 8 << k);
    }
    // Header rounded to 160 bytes, plus 32 of slack for aligning the memory.
    plan += 2 * SplitTableBytes (order) + 192;
    init = order > 10 ? (1 << order) + 64 : 0;
    *planBytes = plan;
    *initBytes = init;
    *workBytes = work > 0 ? work + 32 : 0;
    return kKernelOk;
}

// One Newton step on the processor's reciprocal-square-root estimate.
static inline float SymmetricScale (float n)
{
    const float y0 = _mm_cvtss_f32 (_mm_rsqrt_ss (_mm_set_ss (n)));
    return (y0 * (n * y0 * y0 - 3.0f)) * -0.5f;
}

static KernelStatus_t InitPlan (RealFftPlan** planOut, int order, int flag, int hint, void* planMemory, void* initBuffer)
{
    if (planOut == nullptr)
        return kKernelNullPointer;
    if (order < 0 || order > 29)
        return kKernelBadFftOrder;
    if (planMemory == nullptr)
        return kKernelNullPointer;
    if (! OrderServed (order))
        return kKernelBadFftOrder;

    RealFftPlan* plan = AlignPtr32<RealFftPlan> (planMemory);
    (void) ZeroHeaderBytes (plan, kHeaderBytes);
    plan->order = order;
    plan->hint = hint;
    const float n = (float) ((int64_t) 1 << order);
    switch (flag)
    {
        case 8:
            break;
        case 1:
            plan->scaleForward = 1;
            plan->scaleFactor = 1.0f / n;
            break;
        case 2:
            plan->scaleInverse = 1;
            plan->scaleFactor = 1.0f / n;
            break;
        case 4:
            plan->scaleForward = 1;
            plan->scaleInverse = 1;
            plan->scaleFactor = SymmetricScale (n);
            break;
        default:
            plan->kindTag = 0;
            return kKernelBadFftFlag;
    }
    // The kind tag is written last, once every table is in place: a plan
    // memory left by a failed set-up must be refused by the transforms, not
    // read through the null table pointers of its header.
    if (order <= 4)
    {
        plan->copyTag = kPlanCopyTag;
        plan->kindTag = kRealFftPlanKindTag;
        *planOut = plan;
        return kKernelOk;
    }

    const float* sine = SineTable1024;
    int sineOrder = 10;
    if (order > 10)
    {
        if (initBuffer == nullptr)
            return kKernelNullPointer;
        float* table = AlignPtr32<float> (initBuffer);
        BuildSineTable (order, table);
        sine = table;
        sineOrder = order;
    }

    char* const start = (char*) plan;
    float* next = nullptr;
    const int k = order - 1;
    if (order <= kSmallMaxOrder)
    {
        plan->workBytes = 0;
        next = (float*) (start + 160);
    }
    else if (order <= kMediumMaxOrder)
    {
        plan->bitReverseTable = (int32_t*) (start + kHeaderBytes);
        plan->radixTwiddles = (float*) FftBuildBitReverseTable (k, plan->bitReverseTable);
        next = BuildRadixTwiddles (k, sine, sineOrder, plan->radixTwiddles);
        plan->workBytes = AlignBytes32 ((int64_t) 8 << k);
    }
    else
    {
        next = LargeOrderBuildTables (plan, k, sine, sineOrder, start + kHeaderBytes);
    }
    plan->forwardSplitTwiddles = next;
    plan->inverseSplitTwiddles = BuildSplitTwiddles (order, sine, sineOrder, next, true);
    BuildSplitTwiddles (order, sine, sineOrder, plan->inverseSplitTwiddles, false);

    plan->copyTag = kPlanCopyTag;
    plan->kindTag = kRealFftPlanKindTag;
    *planOut = plan;
    return kKernelOk;
}

// The checks shared by both directions, in their order; on success *work is
// the aligned work area (or null when the plan needs none) and *owned the
// block to release, if one had to be allocated.
static KernelStatus_t PrepareTransform (const float* src, float* dst, const RealFftPlan* plan, void* workBuffer, float** work, void** owned)
{
    if (plan == nullptr)
        return kKernelNullPointer;
    if (plan->kindTag != kRealFftPlanKindTag || plan->copyTag != kPlanCopyTag)
        return kKernelWrongPlan;
    if (src == nullptr || dst == nullptr)
        return kKernelNullPointer;
    // A ready plan always has a served order; anything else is not a plan of
    // this copy.
    if (! OrderServed (plan->order))
        return kKernelWrongPlan;
    *work = nullptr;
    *owned = nullptr;
    if (plan->order > 4 && plan->workBytes > 0)
    {
        if (workBuffer != nullptr)
            *work = AlignPtr32<float> (workBuffer);
        else
        {
            *owned = FftAllocWorkBuffer (plan->workBytes);
            if (*owned == nullptr)
                return kKernelOutOfMemory;
            *work = (float*) *owned;
        }
    }
    return kKernelOk;
}

static KernelStatus_t Forward (const float* src, float* dst, const RealFftPlan* plan, void* workBuffer)
{
    float* work;
    void* owned;
    const KernelStatus_t status = PrepareTransform (src, dst, plan, workBuffer, &work, &owned);
    if (status != kKernelOk)
        return status;
    const int order = plan->order;
    const bool scaled = plan->scaleForward != 0;
    if (order <= 4)
    {
        if (scaled)
            kForwardTable.realScaled[order](src, dst, plan->scaleFactor);
        else
            kForwardTable.real[order](src, dst);
        return kKernelOk;
    }
    const int64_t n = (int64_t) 1 << order;
    const int64_t m = n / 2;
    if (order <= kSmallMaxOrder)
    {
        if (scaled)
            kForwardTable.complexScaled[order - 1](src, dst, plan->scaleFactor);
        else
            kForwardTable.complex[order - 1](src, dst);
    }
    else if (order <= kMediumMaxOrder)
    {
        if (order == kBlockPathOrder)
            BlockPathForward (src, dst, m, plan, work);
        else
            MediumComplexFft<false> (src, dst, m, plan->radixTwiddles, plan->bitReverseTable, work);
        if (scaled)
            ScaleInPlace (plan->scaleFactor, dst, n);
    }
    else
    {
        LargeOrderForward (plan, src, dst, order - 1, work);
    }
    const float z0 = dst[0], z1 = dst[1];
    dst[0] = z0 + z1;
    dst[1] = z0 - z1;
    ForwardPostProcess (dst, m, plan->forwardSplitTwiddles);
    FftFreeWorkBuffer (owned);
    return kKernelOk;
}

static KernelStatus_t Inverse (const float* src, float* dst, const RealFftPlan* plan, void* workBuffer)
{
    float* work;
    void* owned;
    const KernelStatus_t status = PrepareTransform (src, dst, plan, workBuffer, &work, &owned);
    if (status != kKernelOk)
        return status;
    const int order = plan->order;
    const bool scaled = plan->scaleInverse != 0;
    if (order <= 4)
    {
        if (scaled)
            kInverseTable.realScaled[order](src, dst, plan->scaleFactor);
        else
            kInverseTable.real[order](src, dst);
        return kKernelOk;
    }
    const int64_t n = (int64_t) 1 << order;
    const int64_t m = n / 2;
    // Read before writing: src may be dst.
    const float x0 = src[0], x1 = src[1];
    InversePreProcess (src, dst, m, plan->inverseSplitTwiddles);
    dst[0] = x0 + x1;
    dst[1] = x0 - x1;
    if (order <= kSmallMaxOrder)
    {
        if (scaled)
            kInverseTable.complexScaled[order - 1](dst, dst, plan->scaleFactor);
        else
            kInverseTable.complex[order - 1](dst, dst);
    }
    else if (order <= kMediumMaxOrder)
    {
        if (order == kBlockPathOrder)
            BlockPathInverse (dst, m, plan, work);
        else
            MediumComplexFft<true> (dst, dst, m, plan->radixTwiddles, plan->bitReverseTable, work);
        if (scaled)
            ScaleInPlace (plan->scaleFactor, dst, n);
    }
    else
    {
        LargeOrderInverse (plan, dst, dst, order - 1, work);
    }
    FftFreeWorkBuffer (owned);
    return kKernelOk;
}
