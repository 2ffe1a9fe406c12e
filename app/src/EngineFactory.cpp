/*
 * Binds the factory's pointers to the engine interface's static functions, in declaration order.
 */
#include "EngineFactory.h"

EngineFactory EngineFactory::real()
{
    return { &CMorvatineProV3If::CreateEngine, &CMorvatineProV3If::DestroyEngine, &CMorvatineProV3If::GetEngineVersion };
}
