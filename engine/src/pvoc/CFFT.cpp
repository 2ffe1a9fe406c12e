/*
 * Makes, replaces and releases one FFT object through the vector table; a null pointer means
 * nothing to destroy.
 */
#include "pvoc/CFFT.h"

#include "TrvfVectorOps.h"

CFFT::~CFFT()
{
    if (fftObject != nullptr)
        (void) TrvfVectorOps.DestroyFFT (&fftObject);
}

TrvError_t CFFT::Create (int size)
{
    // Release comes before SetupVectorOps so that the old object still meets the table level that
    // made it.
    if (fftObject != nullptr)
        (void) TrvfVectorOps.DestroyFFT (&fftObject);
    SetupVectorOps (-1);
    fftObject = nullptr;
    const TrvError_t status = TrvfVectorOps.CreateFFT (&fftObject, size, 1, 0);
    if (status != kNoError)
        fftObject = nullptr;
    return status;
}
