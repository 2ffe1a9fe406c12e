#pragma once

#include "pvoc/CScopedPtrIf.h"

// Owns one object made with the global new; deletes it on Reset to another
// pointer and on destruction. Not copyable.
template <typename T>
class CScopedPtr : public CScopedPtrIf<T>
{
public:
    CScopedPtr() = default;
    ~CScopedPtr() override { delete held; }

    CScopedPtr (const CScopedPtr&) = delete;
    CScopedPtr& operator= (const CScopedPtr&) = delete;

    CScopedPtr& Reset (T* p) override
    {
        if (p != held)
            delete held;
        held = p;
        return *this;
    }

    T* Get() const { return held; }
    T* operator->() const { return held; }

private:
    T* held = nullptr;
};
