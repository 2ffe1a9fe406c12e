#pragma once

class CPitchMarks;
class CPSOLAAnalysis;
namespace PSOLASynthForMorvatineProV3
{
class CPSOLASynthesis;
}

// A PSOLA stream (a mark list with its analysis and synthesis) counts input
// frames in int: mark positions, the analysis' buffer start and the
// synthesis' consumed frames all grow with the stream and would overflow
// after 2^31 frames (13.5 hours at 44100 Hz). Their owners therefore move the
// origin back now and then: every absolute position of the three moves by
// the same amount, so periods, distances and the input each grain reads stay
// as they were. Owners keep the frames moved in a 64-bit origin of their own
// and add it wherever a position leaves the stream.

// Once the oldest mark lies this far in, the origin moves by kPSOLARebaseStep.
// The marks still held span far less than this, so nothing goes negative.
constexpr int kPSOLARebaseThreshold = 1 << 30;
constexpr int kPSOLARebaseStep = 1 << 30;

// Adds delta to every absolute position of the three.
void ShiftPSOLAStream (CPitchMarks* marks, CPSOLAAnalysis* analysis, PSOLASynthForMorvatineProV3::CPSOLASynthesis* synthesis, int delta);

// Moves the origin back by kPSOLARebaseStep when the oldest mark has passed
// kPSOLARebaseThreshold; returns the frames moved (0 or kPSOLARebaseStep),
// which the owner adds to its origin. Between stream calls only.
int RebasePSOLAStream (CPitchMarks* marks, CPSOLAAnalysis* analysis, PSOLASynthForMorvatineProV3::CPSOLASynthesis* synthesis);
