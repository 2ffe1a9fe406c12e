/*
 * Answers questions about the processor and reads or changes its floating-point control state. The
 * identification half decodes CPUID records obtained through QueryCpuid, so it follows whatever
 * probe is installed and queries again on each call. The other half works directly on the MXCSR
 * and x87 registers of the calling thread, and its setters mostly return the old value so that a
 * caller can restore it. The last functions translate x87 words to and from a portable flag
 * layout.
 */
#include "CpuFeatures.h"

#include <cstring>
#include <x86intrin.h>
#include <xmmintrin.h>

namespace
{
int Leaf1Bit (int reg, int bit)
{
    int32_t r[4];
    QueryCpuid (r, 1, 0);
    return static_cast<int> ((static_cast<uint32_t> (r[reg]) >> bit) & 1u);
}

constexpr int kEbx = 1, kEcx = 2, kEdx = 3;
// SetMxcsr and SetMxcsrBits cut their value down to these bits before loading it.
constexpr uint32_t kMxcsrBits = 0xFFFF;
} // namespace

int HasTsc() { return Leaf1Bit (kEdx, 4); }
int HasMmx() { return Leaf1Bit (kEdx, 23); }
int HasSse() { return Leaf1Bit (kEdx, 25); }
int HasSse2() { return Leaf1Bit (kEdx, 26); }
int HasSse3() { return Leaf1Bit (kEcx, 0); }
int HasSsse3() { return Leaf1Bit (kEcx, 9); }
int HasSse41() { return Leaf1Bit (kEcx, 19); }
int HasSse42() { return Leaf1Bit (kEcx, 20); }
int HasMovbe() { return Leaf1Bit (kEcx, 22); }

int HasHyperThreading()
{
    int32_t r[4];
    QueryCpuid (r, 1, 0);
    // EBX bits 16-23 count the logical processors, so 0x00100800 gives 16. The feature bit alone
    // is not enough: a count of 1 still answers no.
    const uint32_t logical = (static_cast<uint32_t> (r[kEbx]) >> 16) & 0xFF;
    return ((static_cast<uint32_t> (r[kEdx]) >> 28) & 1u) != 0 && logical > 1 ? 1 : 0;
}

int HasLongMode()
{
    int32_t r[4];
    QueryCpuid (r, static_cast<int32_t> (0x80000000u), 0);
    // Leaf 0x80000000 returns the highest extended leaf, and the next one may be read only if it
    // exists. The comparison is unsigned because these leaf numbers are negative as int32.
    if (static_cast<uint32_t> (r[0]) < 0x80000001u)
        return 0;
    QueryCpuid (r, static_cast<int32_t> (0x80000001u), 0);
    return static_cast<int> ((static_cast<uint32_t> (r[kEdx]) >> 29) & 1u);
}

int GetCoresPerPackage()
{
    if (GetMaxCpuidLeaf() < 4)
        return 1;
    int32_t r[4];
    QueryCpuid (r, 4, 0);
    // The top six bits of EAX hold the core count minus one: 0x1C000121 >> 26 is 7, so 8 cores.
    // The unsigned cast keeps bit 31 from being taken as a sign.
    return 1 + static_cast<int> (static_cast<uint32_t> (r[0]) >> 26);
}

void FillCpuRecord (CpuRecord_t* record)
{
    if (record == nullptr)
        return;
    int32_t r[4];
    QueryCpuid (r, 1, 0);
    const uint32_t eax = static_cast<uint32_t> (r[0]);
    const uint32_t ecx = static_cast<uint32_t> (r[kEcx]);
    const uint32_t edx = static_cast<uint32_t> (r[kEdx]);
    auto bit = [] (uint32_t word, int n)
    { return static_cast<int32_t> ((word >> n) & 1u); };
    // The fields are stored raw, with the extended parts kept apart: EAX = 0x000906EA gives family
    // 6, model 14, stepping 10 and extended model 9. Combining them is left to the reader of the
    // record.
    record->family = static_cast<int32_t> ((eax >> 8) & 0xF);
    record->stepping = static_cast<int32_t> (eax & 0xF);
    record->model = static_cast<int32_t> ((eax >> 4) & 0xF);
    record->type = static_cast<int32_t> ((eax >> 12) & 0x3);
    record->featureEdx = r[kEdx];
    int32_t leaf2[4];
    QueryCpuid (leaf2, 2, 0);
    record->leaf2Eax = leaf2[0];
    record->leaf2Edx = leaf2[kEdx];
    record->mmx = bit (edx, 23);
    record->sse = bit (edx, 25);
    record->sse2 = bit (edx, 26);
    record->hyperThreading = HasHyperThreading();
    record->sse3 = bit (ecx, 0);
    record->longMode = HasLongMode();
    record->ssse3 = bit (ecx, 9);
    record->coresPerPackage = GetCoresPerPackage();
    record->sse41 = bit (ecx, 19);
    record->sse42 = bit (ecx, 20);
    record->extendedFamily = static_cast<int32_t> ((eax >> 20) & 0xFF);
    record->extendedModel = static_cast<int32_t> ((eax >> 16) & 0xF);
    record->movbe = bit (ecx, 22);
    record->avx = bit (ecx, 28);
    record->osxsave = bit (ecx, 27);
}

// Tests the bit pattern, so no floating-point comparison is made. An all-ones exponent with a zero
// fraction is infinity and returns 0.
int IsNanDouble (double value)
{
    uint64_t bits;
    std::memcpy (&bits, &value, 8);
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0x000FFFFFFFFFFFFFull) != 0 ? 1 : 0;
}

int IsFiniteDouble (double value)
{
    uint64_t bits;
    std::memcpy (&bits, &value, 8);
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull ? 0 : 1;
}

uint32_t GetMxcsr() { return _mm_getcsr(); }

// Reserved bits in a load fault the processor, so only bits 0-15 are loaded.
void SetMxcsr (uint32_t value) { _mm_setcsr (value & kMxcsrBits); }

uint32_t ResetMxcsr()
{
    const uint32_t old = _mm_getcsr();
    // All six exceptions masked, rounding to nearest and no sticky flags set.
    _mm_setcsr (0x1F80);
    return old;
}

uint32_t SetMxcsrBits (uint32_t value, uint32_t mask)
{
    const uint32_t old = _mm_getcsr();
    // Only bits in mask are taken from value: old 0x1F80 with value 0x8040 and mask 0x8000 gives
    // 0x9F80.
    _mm_setcsr (((old & ~mask) | (value & mask)) & kMxcsrBits);
    return old;
}

uint32_t SetMxcsrRounding (uint32_t rounding)
{
    const uint32_t old = _mm_getcsr();
    // The mode is expected in its register position, bits 13-14, not as a number from 0 to 3.
    rounding &= 0x6000;
    if ((old & 0x6000) != rounding)
        _mm_setcsr ((old & ~0x6000u) | rounding);
    return old;
}

uint64_t ReadTimeStampCounter() { return __rdtsc(); }

int IsDazSupported()
{
    // FXSAVE writes 512 bytes and faults on an address that is not 16-byte aligned.
    struct alignas (16) FxsaveArea
    {
        unsigned char bytes[512];
    };
    FxsaveArea area {};
    __asm__ volatile("fxsave %0"
                     : "=m"(area));
    uint32_t mask = 0;
    std::memcpy (&mask, area.bytes + 28, 4);
    // Bytes 28-31 of the image hold the mask of writable MXCSR bits, and bit 6 is
    // denormals-are-zero. A zero mask comes from processors that do not report one, which lack
    // this mode.
    return mask != 0 && (mask & 0x40) != 0 ? 1 : 0;
}

uint32_t GetX87ControlWord()
{
    uint16_t word = 0;
    __asm__ volatile("fnstcw %0"
                     : "=m"(word));
    return word;
}

void SetX87ControlWord (uint32_t value)
{
    const uint16_t word = static_cast<uint16_t> (value);
    __asm__ volatile("fldcw %0"
                     :
                     : "m"(word));
}

uint32_t SetX87ControlBits (uint32_t value, uint32_t mask)
{
    const uint32_t old = GetX87ControlWord();
    SetX87ControlWord ((old & ~mask) | (value & mask));
    return old;
}

// Skips the load when the masked bits already match. Value must have no bits outside mask: they
// would make the comparison fail and be merged into the control word.
uint32_t SetX87ControlBitsIfChanged (uint32_t value, uint32_t mask)
{
    const uint32_t old = GetX87ControlWord();
    if ((old & mask) != value)
        SetX87ControlWord ((old & ~mask) | value);
    return old;
}

uint32_t GetX87StatusWord()
{
    uint16_t word = 0;
    __asm__ volatile("fnstsw %0"
                     : "=m"(word));
    return word;
}

uint32_t ClearX87StatusWord()
{
    // Read first, since the next instruction clears the exception flags being returned.
    const uint32_t word = GetX87StatusWord();
    __asm__ volatile("fnclex");
    return word;
}

namespace
{
// x87 exception bit -> portable flag, in the x87 bit order (invalid first).
constexpr uint32_t kPortableException[6] = { 0x10, 0x80000, 0x8, 0x4, 0x2, 0x1 };

// Maps each bit by its position in the table: x87 0x21 (invalid and precision) becomes 0x10 | 0x1
// = 0x11.
uint32_t ExceptionsToPortable (uint32_t x87)
{
    uint32_t flags = 0;
    for (int bit = 0; bit < 6; ++bit)
        if (x87 & (1u << bit))
            flags |= kPortableException[bit];
    return flags;
}

uint32_t ExceptionsFromPortable (uint32_t flags)
{
    uint32_t x87 = 0;
    for (int bit = 0; bit < 6; ++bit)
        if (flags & kPortableException[bit])
            x87 |= 1u << bit;
    return x87;
}

constexpr uint32_t kPortableExceptions = 0x8001F;
constexpr uint32_t kPortableRounding = 0x300;
constexpr uint32_t kPortablePrecision = 0x30000;
constexpr uint32_t kPortableInfinity = 0x40000;

// For example 0x037F, with all exceptions masked and full precision, becomes 0x8001F: rounding,
// precision and infinity all contribute zero.
uint32_t ControlToPortable (uint32_t word)
{
    uint32_t flags = ExceptionsToPortable (word & 0x3F);
    flags |= ((word >> 10) & 3u) << 8;
    const uint32_t precision = (word >> 8) & 3u;
    // Precision field 0 gives 0x20000 and field 2 gives 0x10000; fields 1 and 3 both give 0, and
    // the way back turns 0 into 3.
    flags |= precision == 0 ? 0x20000u : precision == 2 ? 0x10000u
                                                        : 0u;
    if (word & 0x1000)
        flags |= kPortableInfinity;
    return flags;
}

uint32_t ControlFromPortable (uint32_t old, uint32_t flags)
{
    // Clears just the fields rebuilt below (bits 0-5 and 8-12); the other bits come from the old
    // word. So 0x037F leaves 0x0040, and flags 0x8001F restore 0x037F.
    uint32_t word = old & ~static_cast<uint32_t> (0x1F3F);
    word |= ExceptionsFromPortable (flags & kPortableExceptions);
    word |= ((flags & kPortableRounding) >> 8) << 10;
    const uint32_t precision = flags & kPortablePrecision;
    word |= (precision == 0x10000 ? 2u : precision == 0 ? 3u
                                                        : 0u)
            << 8;
    if (flags & kPortableInfinity)
        word |= 0x1000;
    return word;
}
} // namespace

uint32_t GetX87StatusFlags() { return ExceptionsToPortable (GetX87StatusWord() & 0x3F); }

uint32_t ClearX87StatusFlags()
{
    const uint32_t flags = GetX87StatusFlags();
    __asm__ volatile("fnclex");
    return flags;
}

// Merges in the portable layout, then converts back. From 0x037F, value 0x20000 with mask 0x30000
// loads 0x007F and returns 0xA001F. The result is read back from the register, so it is the new
// state and not the old one.
uint32_t ControlX87Flags (uint32_t value, uint32_t mask)
{
    const uint32_t old = GetX87ControlWord();
    const uint32_t flags = (ControlToPortable (old) & ~mask) | (value & mask);
    SetX87ControlWord (ControlFromPortable (old, flags));
    return ControlToPortable (GetX87ControlWord());
}
