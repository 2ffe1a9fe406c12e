// The global names of one copy: TRV_KNAME (VecAbsInPlace) is VecAbsInPlace_Avx
// in the copy that defines TRV_KSUFFIX as _Avx. The *-entries-inl.h headers
// use it; they are included at global scope after the copy's namespace, with
// TRV_KSUFFIX (_Avx, _Sse41 or _Sse3) and TRV_KNS (kernels::avx, ...) defined.

#ifndef TRV_KNAME
#define TRV_KCAT2(a, b) a##b
#define TRV_KCAT(a, b) TRV_KCAT2 (a, b)
#define TRV_KNAME(base) TRV_KCAT (base, TRV_KSUFFIX)
#endif
