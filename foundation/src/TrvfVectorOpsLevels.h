#pragma once

// The installers of the SIMD levels of the vector table and the routines that
// the levels share. Each installer runs over the generic table (SetupVectorOps
// installs it first) and overwrites the entries its level serves itself; the
// entries that are the same on every level (FreeFloats, PackSpectrum,
// UnpackSpectrum, ComplexAddInPlace, NoOperation, ConjugateInPlace,
// ComplexMulAddInPlace) and RealIndex/ImagIndex keep the generic routines.
// ComplexMulAddInPlace stays generic because a routine taking two bins a step
// would run past the arrays on an odd bin count; the generic one has the same
// per-bin arithmetic. Each installer returns its level; only
// SelectVectorOpsLevel calls them.
int InstallVectorOpsAVX();
int InstallVectorOpsSSE4();
int InstallVectorOpsSSE3();
int InstallVectorOpsSSE2();

// AllocFloats of the AVX level (32-byte aligned) and of the SSE levels (16).
float* AllocFloatsAligned32 (int n);
float* AllocFloatsAligned16 (int n);

// WrapPhase of the AVX level (blocks of eight) and of the SSE levels (blocks
// of four): in the leading whole blocks k = trunc(b) - 1 for b < 0, else
// trunc(b), with a = x + pi and b = a * (-1 / (2 pi)); the remaining elements
// take floor(b) as the generic routine does. The two agree except where b is
// a negative whole number, where the block rule takes one turn more: an input
// of exactly pi gives -pi in a block and pi elsewhere. Kept: both are the same
// angle, and the levels' phase results have always differed there.
// A block holding an angle beyond the block rule's integer range (|b| >= 2^31)
// or a NaN takes the floor rule, so huge angles still wrap and NaN stays NaN.
void WrapPhaseBlocksOf8 (float* dst, const float* src, int n);
void WrapPhaseBlocksOf4 (float* dst, const float* src, int n);
