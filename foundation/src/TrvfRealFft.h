#pragma once

// Portable single-precision real FFT behind the generic FFT class.
//
// ComputeRealFFT transforms n real floats in place (n a power of two, n >= 4):
//   forward (direction +1): a[0] = X(0), a[1] = X(n/2), a[2k] = Re X(k),
//     a[2k+1] = Im X(k) for k = 1 .. n/2-1, with X(k) = sum a_j exp(-2 pi i jk/n);
//   inverse (direction -1): from that layout back to real samples, scaled by
//     one half (n/2 times the original after a forward pass); the FFT class
//     doubles it so that both directions are unnormalised.
//   direction 0: the forward pass without its final sign fix of a[n/2+1].
// It is a radix-4 complex FFT of n/2 points wrapped in the real/complex split.
// The tables live in caller memory and are built by the first call:
//   bitReverseWork: (int)sqrt(n/2) + 2 ints; word 0 = twiddle table size (0 =
//     not built), word 1 = weight table size, the rest is scratch;
//   twiddles: at least n/2 floats (the FFT class allocates 5n/4 + 1).
// No allocation, no state outside the caller's arrays; reentrant for distinct
// arrays. Sizes outside the contract (n < 4 or not a power of two) do nothing.

void ComputeRealFFT (int n, int direction, float* a, int* bitReverseWork, float* twiddles);

// The stages, exposed so that they can be tested one by one.
void InitTwiddleTable (int nw, int* work, float* w);
void InitRealWeightTable (int nc, int* work, float* c);
void BitReversePermute (int n, int* offsets, float* a);
void ButterflyFirstStage (int n, float* a, const float* w);
void ButterflyMiddleStage (int n, int l, float* a, const float* w);
void ComplexFFTForward (int n, float* a, const float* w);
void ComplexFFTInverse (int n, float* a, const float* w);
void RealForwardPostProcess (int n, float* a, int nc, const float* c);
void RealInversePreProcess (int n, float* a, int nc, const float* c);
