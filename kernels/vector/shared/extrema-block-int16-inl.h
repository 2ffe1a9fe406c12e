// The 16-bit block extrema and find-first kernels of one copy (SSE2 only).
// Included inside the copy's namespace, by extrema-variants-inl.h or on their
// own.

// Extreme of a 16-byte aligned block whose count is a nonzero multiple of 16,
// sign-extended.
template <bool IsMax>
[[maybe_unused]] static int BlockExtremeInt16 (const int16_t* block, uint32_t count)
{
    const __m128i* p = reinterpret_cast<const __m128i*> (block);
    __m128i a = _mm_load_si128 (p), b = _mm_load_si128 (p + 1);
    for (uint32_t i = 2; i < count / 8; i += 2)
    {
        a = IsMax ? _mm_max_epi16 (a, _mm_load_si128 (p + i)) : _mm_min_epi16 (a, _mm_load_si128 (p + i));
        b = IsMax ? _mm_max_epi16 (b, _mm_load_si128 (p + i + 1)) : _mm_min_epi16 (b, _mm_load_si128 (p + i + 1));
    }
    a = IsMax ? _mm_max_epi16 (a, b) : _mm_min_epi16 (a, b);
    // Fold 8 lanes to 4, 2 and 1.
    __m128i s = _mm_shuffle_epi32 (a, _MM_SHUFFLE (1, 0, 3, 2));
    a = IsMax ? _mm_max_epi16 (a, s) : _mm_min_epi16 (a, s);
    s = _mm_shuffle_epi32 (a, _MM_SHUFFLE (2, 3, 0, 1));
    a = IsMax ? _mm_max_epi16 (a, s) : _mm_min_epi16 (a, s);
    s = _mm_srli_epi32 (a, 16);
    a = IsMax ? _mm_max_epi16 (a, s) : _mm_min_epi16 (a, s);
    return static_cast<int16_t> (_mm_cvtsi128_si32 (a) & 0xFFFF);
}

// Position of the first element equal to the low 16 bits of value, sixteen
// compared a step; the value must occur in the block.
[[maybe_unused]] static int32_t FindFirstI16 (const int16_t* block, int value)
{
    const __m128i key = _mm_set1_epi16 (static_cast<int16_t> (value));
    const __m128i* p = reinterpret_cast<const __m128i*> (block);
    for (int32_t i = 0;; i += 2)
    {
        const int lo = _mm_movemask_epi8 (_mm_cmpeq_epi16 (_mm_load_si128 (p + i), key));
        const int hi = _mm_movemask_epi8 (_mm_cmpeq_epi16 (_mm_load_si128 (p + i + 1), key));
        const int bits = lo | (hi << 16);
        if (bits != 0)
        {
            int32_t j = 0;
            while ((bits & (1 << j)) == 0)
                ++j;
            return i * 8 + j / 2;
        }
    }
}
