#pragma once

// Interface of an owning pointer that can be re-seated.
template <typename T>
class CScopedPtrIf
{
public:
    virtual ~CScopedPtrIf() = default;
    // Deletes the held object when p differs from it, then holds p.
    virtual CScopedPtrIf& Reset (T* p) = 0;
};
