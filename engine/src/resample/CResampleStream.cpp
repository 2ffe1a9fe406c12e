/*
 * Sets up, resets and releases the sample history and filter table, and counts the outputs a block
 * will give. Construction only computes sizes; Init must follow, because it allocates, designs the
 * table and ends in Reset, which sets the cursor that Load and Stream require. Reset can be
 * repeated at any time after that, and it keeps the table.
 */
#include "resample/CResampleStream.h"

template <typename T>
CResampleStream<T>::CResampleStream (int q, int maxFramesPerCall, int channelCount)
    : tableLength (256 * q),
      readOffset (2 * q + 2),
      inputIndex (2 * q + 2),
      wingCrossings (q + 1),
      preRollFrames ((q + 1) * 1000 + 1),
      channels (channelCount),
      maxFrames (maxFramesPerCall),
      capacityFrames (maxFramesPerCall + 1002 * q + 1003),
      cutoff ((float) q * 0.025f * 0.03125f + 0.9f),
      position (2 * q + 2)
{
    quality = q;
    halfLength = 2 * q + 2;
    holdBack = halfLength;
}

template <typename T>
CResampleStream<T>::~CResampleStream()
{
    // In a destructor this runs the class's own FreeBuffers, not an override.
    FreeBuffers();
}

template <typename T>
void CResampleStream<T>::FreeBuffers()
{
    FreeMemory (table);
    FreeMemory (differences);
    FreeMemory (history);
    table = nullptr;
    differences = nullptr;
    history = nullptr;
    // A null cursor makes AcceptsBlock refuse every block until Reset sets it again.
    cursor = nullptr;
}

template <typename T>
TrvError_t CResampleStream<T>::Init()
{
    FreeBuffers();
    const size_t historySamples = (size_t) channels * ((size_t) preRollFrames + (size_t) capacityFrames);
    history = static_cast<T*> (AllocateMemory (historySamples * sizeof (T), 32));
    table = static_cast<T*> (AllocateMemory ((size_t) tableLength * sizeof (T), 32));
    differences = static_cast<T*> (AllocateMemory ((size_t) tableLength * sizeof (T), 32));
    DesignFilter (tableLength);
    return Reset();
}

template <typename T>
TrvError_t CResampleStream<T>::Reset()
{
    if (history == nullptr)
        return kCallOrderError;

    const size_t historySamples = (size_t) channels * ((size_t) preRollFrames + (size_t) capacityFrames);
    std::memset (history, 0, historySamples * sizeof (T));
    cursor = history + (size_t) channels * preRollFrames;
    historyOffset = 0;
    // Undoes any wing growth from downsampling. Input starts at the same frame as the position,
    // with silence before it, so the first output lies on the first input frame.
    halfLength = 2 * quality + 2;
    readOffset = halfLength;
    inputIndex = halfLength;
    position = halfLength;
    positionCorrection = 0;
    bufferedFrames = 0;
    outputCount = 0;
    firstCall = true;
    holdBack = halfLength;
    return kNoError;
}

template <typename T>
int CResampleStream<T>::CountOutputs (int n, float ratio)
{
    if (n <= 0)
        return 0;

    int count = 0;
    if (ratio >= 1.0f)
    {
        // Gives n * ratio rounded up, after rounding to hundredths so that tiny float errors add
        // no output: 3 frames at ratio 1.1 give 330, hence 4.
        const long limit = std::lrint ((float) n * ratio * 100.0f);
        while (100L * count < limit)
            ++count;
    }
    else
    {
        // Position 0 always counts. At ratio 0.5, 5 frames give 3 outputs, at 0, 2 and 4.
        count = 1;
        while (std::lrint ((float) count / ratio * 100.0f) < (long) n * 100L)
            ++count;
    }
    return count;
}

template <typename T>
int CResampleStream<T>::GetOutputFramesFor (int frames, float ratio) const
{
    if (! (ratio > 0.0f) || ! std::isfinite (ratio))
        return 0;
    // At quality 10 just after Reset, 100 frames at ratio 2 give (100 - 22) * 2 = 156.
    return CountOutputs (bufferedFrames + frames - holdBack, ratio);
}

template class CResampleStream<float>;
template class CResampleStream<int16_t>;
