#pragma once

#include <complex>
#include <vector>

// Double-precision reference transforms for the FFT tests.
//
// The FFT objects work in the packed real layout: for N real samples, N floats
// holding X(0), X(N/2), then Re X(k), Im X(k) for k = 1 .. N/2-1, with
// X(k) = sum x(j) exp(-2 pi i jk/N). The references below use that layout and
// convention, compute in double with twiddles taken directly from cos/sin of
// 2 pi k/N (no recurrences), and are unnormalised in both directions.
namespace trvtest
{
// In-place complex transform of any length: radix-2 for powers of two,
// a direct sum otherwise. sign -1 is the forward, +1 the inverse kernel.
void ReferenceComplexDft (std::vector<std::complex<double>>& x, int sign);

// Direct O(N^2) sum; slow, used to check the fast reference itself.
std::vector<std::complex<double>> DirectComplexDft (const std::vector<std::complex<double>>& x, int sign);

// Packed spectrum of n real samples (n even, n >= 2).
std::vector<double> ReferenceRealForward (const float* x, int n);

// The n real samples sum_k X(k) exp(+2 pi i jk/n) of a packed spectrum,
// X(n-k) taken as conj X(k): n times the signal whose spectrum it is.
std::vector<double> ReferenceRealInverse (const float* packed, int n);

// Euclidean norm of n floats, in double.
double Norm (const float* x, int n);
} // namespace trvtest
