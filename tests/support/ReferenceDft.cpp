/*
 * Computes reference spectra in double precision. ReferenceComplexDft does the main work in place:
 * power-of-two lengths go through bit reversal and radix-2 passes, other lengths through
 * DirectComplexDft. The two real wrappers only convert between the packed float layout and a full
 * complex array around that call. Nothing is scaled, so a forward transform followed by an inverse
 * returns n times the input.
 */
#include "ReferenceDft.h"

#include <cmath>
#include <cstddef>

namespace trvtest
{
namespace
{
    const double kTwoPi = 6.283185307179586476925286766559;

    bool IsPowerOfTwo (std::size_t n)
    {
        return n != 0 && (n & (n - 1)) == 0;
    }

    // exp(sign 2 pi i k/n) with k reduced modulo n first, so that large
    // products j*k keep full accuracy.
    std::complex<double> Root (std::size_t k, std::size_t n, int sign)
    {
        // For n = 4, j = k = 3 the product 9 reduces to 1, a quarter turn.
        const double angle = kTwoPi * (double) (k % n) / (double) n;
        return { std::cos (angle), sign * std::sin (angle) };
    }
} // namespace

std::vector<std::complex<double>> DirectComplexDft (const std::vector<std::complex<double>>& x, int sign)
{
    const std::size_t n = x.size();
    std::vector<std::complex<double>> out (n);
    for (std::size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum = 0.0;
        for (std::size_t j = 0; j < n; ++j)
            sum += x[j] * Root (j * k, n, sign);
        out[k] = sum;
    }
    return out;
}

void ReferenceComplexDft (std::vector<std::complex<double>>& x, int sign)
{
    const std::size_t n = x.size();
    if (! IsPowerOfTwo (n))
    {
        x = DirectComplexDft (x, sign);
        return;
    }

    // Bit-reversal permutation: j is i with its bits mirrored, kept up to date by adding one from
    // the top bit down. For n = 8, i = 1, 2, 3 gives j = 4, 2, 6.
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swapping only when i < j handles each pair once; otherwise a second swap would undo the
        // first.
        if (i < j)
            std::swap (x[i], x[j]);
    }

    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const std::size_t half = len / 2;
        for (std::size_t start = 0; start < n; start += len)
        {
            for (std::size_t k = 0; k < half; ++k)
            {
                const std::complex<double> t = x[start + k + half] * Root (k, len, sign);
                // The difference is written first because it needs the old x[start + k], which the
                // next line overwrites.
                x[start + k + half] = x[start + k] - t;
                x[start + k] += t;
            }
        }
    }
}

std::vector<double> ReferenceRealForward (const float* x, int n)
{
    std::vector<std::complex<double>> c (x, x + n);
    ReferenceComplexDft (c, -1);
    std::vector<double> packed ((std::size_t) n);
    packed[0] = c[0].real();
    packed[1] = c[(std::size_t) n / 2].real();
    // Bins above n/2 are conjugates of these for real input, so they are dropped. For n = 8, slots
    // 2 to 7 hold bins 1 to 3.
    for (int k = 1; k < n / 2; ++k)
    {
        packed[2 * (std::size_t) k] = c[(std::size_t) k].real();
        packed[2 * (std::size_t) k + 1] = c[(std::size_t) k].imag();
    }
    return packed;
}

std::vector<double> ReferenceRealInverse (const float* packed, int n)
{
    std::vector<std::complex<double>> c ((std::size_t) n);
    c[0] = packed[0];
    c[(std::size_t) n / 2] = packed[1];
    for (int k = 1; k < n / 2; ++k)
    {
        const std::complex<double> bin (packed[2 * k], packed[2 * k + 1]);
        c[(std::size_t) k] = bin;
        // Mirroring makes the result real, so taking only real parts below loses just rounding
        // error. For n = 8, bin 3 also fills bin 5.
        c[(std::size_t) (n - k)] = std::conj (bin);
    }
    ReferenceComplexDft (c, +1);
    std::vector<double> out ((std::size_t) n);
    for (std::size_t j = 0; j < out.size(); ++j)
        out[j] = c[j].real();
    return out;
}

double Norm (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * (double) x[i];
    return std::sqrt (sum);
}
} // namespace trvtest
