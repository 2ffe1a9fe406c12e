#include "EngineFactory.h"

#if TRV_HAVE_ENGINE
EngineFactory EngineFactory::real()
{
    return { &CMorvatineProV3If::CreateEngine, &CMorvatineProV3If::DestroyEngine, &CMorvatineProV3If::GetEngineVersion };
}
#else
// Built without the engine library: every creation fails like an engine that
// could not initialise, so the app runs and reports it.
namespace
{
TrvError_t createUnavailable (CMorvatineProV3If** out, int, int, float, MorvatineMode_t, float)
{
    if (out != nullptr)
        *out = nullptr;
    return 1000001;
}

TrvError_t destroyNothing (CMorvatineProV3If*)
{
    return 0;
}

const char* noVersion()
{
    return "";
}
} // namespace

EngineFactory EngineFactory::real()
{
    return { &createUnavailable, &destroyNothing, &noVersion };
}
#endif
