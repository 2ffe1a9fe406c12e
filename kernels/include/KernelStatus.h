#pragma once

// Status of every kernel-library entry point: 0 done, negative errors (nothing
// was read or written), positive warnings (the operation ran over the whole
// array with the special results in place).
using KernelStatus_t = int;

enum : KernelStatus_t
{
    kKernelOk = 0,
    kKernelBadLength = -6,
    kKernelNullPointer = -8,
    kKernelOutOfMemory = -9,
    kKernelBadFftOrder = -15,
    kKernelBadFftFlag = -16,
    kKernelWrongPlan = -17,
    kKernelSqrtOfNegative = 3,
    kKernelDivByZero = 6,
    kKernelLnOfZero = 7,
    kKernelLnOfNegative = 8,
    kKernelInfiniteSinCos = 19,
    kKernelCpuNotSupported = 36,
    kKernelNoCacheSize = 37,
};
