#pragma once

// The time-stretch and pitch-shift engine: everything a caller needs is in
// this one header (entry functions, the engine interface, modes and status
// codes).

#include <cstdint>

// Status codes. Inside the engine and its signal library they come from the
// library's own header; a caller that only has this header gets the same
// values here.
#if __has_include("TrvError.h")
#include "TrvError.h"
#else
using TrvError_t = int;
constexpr TrvError_t kNoError = 0;
constexpr TrvError_t kMemAllocError = 1000001;
constexpr TrvError_t kCallOrderError = 5000002;
constexpr TrvError_t kInvalidArgumentError = 5000003;
constexpr TrvError_t kSampleRateError = 5000004;
constexpr TrvError_t kChannelCountError = 5000005;
#endif

// Processing mode chosen at creation; CreateEngine treats any other value as
// kModeMobile.
using MorvatineMode_t = int;
constexpr MorvatineMode_t kModePro = 0;
constexpr MorvatineMode_t kModeEfficient = 1;
constexpr MorvatineMode_t kModeMobile = 2;
constexpr MorvatineMode_t kModeFejolinMonophonic = 3;
constexpr MorvatineMode_t kModeFejolinAutoBlock = 4;

// One time-stretch and pitch-shift engine instance.
//
// Audio is non-interleaved float: every float** holds one pointer per channel
// (the channel count given to CreateEngine). The stretch factor is output
// duration over input duration, the pitch factor output frequency over input
// frequency; their product is the combined factor.
//
// Use: CreateEngine, then optionally a factor setter, then per output block
// GetInputFramesNeeded (or SetOutputBlockSize), gather that many input frames
// and call ProcessBlock, which always delivers exactly one block. After the
// input has ended FlushOutput drains the tail. DestroyEngine releases it.
//
// Threads: one instance is driven by one thread at a time; the engine starts
// no threads and takes no locks. Creation allocates; in the efficient and
// mobile modes nothing on the processing path allocates. The entry functions
// never throw; processing calls of the pro and monophonic modes may let
// std::bad_alloc through.
// The monophonic modes (3 and 4) allocate while processing only when a
// caller passes ProcessBlock more input than GetInputFramesNeeded asked for,
// block after block: the surplus waits unconsumed, and once it passes their
// input buffer (rate x 131072 / 44100 frames, about 3 s of audio) or its
// pitch marks pass the 2048 the mark list reserves, ProcessBlock grows them
// to hold it, by as much again as each such call brings.
// Fed what they ask for, they allocate nothing after creation, except at
// stretches below about 0.01 or, in mode 3, pitches about as low on high
// tones, where a block brings more pitch marks than the list reserves and it
// grows, a mark at a time, to the most a block brings.
//
// Refusals: frame queries return -1, the factor setters 2 (nothing changes),
// the other operations the status codes above.
class CMorvatineProV3If
{
public:
    virtual ~CMorvatineProV3If() = default;

    // Takes all inFrames frames of in (what the current hops do not use stays
    // queued) and writes exactly one output block to out. In every mode a
    // sample that is not finite counts as 0 and the others are limited to
    // +-1e6. Returns, in every mode:
    //   0        the whole block was written;
    //   5000003  nothing taken: null arrays, a negative count, inFrames below
    //            the count last returned by GetInputFramesNeeded or
    //            SetOutputBlockSize (modes 0 to 2), or more than the engine
    //            can queue;
    //   5000002  input (inFrames above 0) after FlushOutput and before Reset:
    //            the stream has ended. A block of 0 frames is still served.
    // The monophonic modes (3 and 4) also return, when their pitch marks run
    // out within the block, the frames written before that (1 to block size
    // - 1), or -1 when none were; the rest of the block is silence.
    // In modes 0 to 2 no hop runs on input that was not passed: fed exactly
    // what GetInputFramesNeeded asked, the output is the same as with more
    // queued. Passed less (a stale count), the hops that lack their input
    // wait for the next block, and this block is silence.
    [[nodiscard]] virtual int ProcessBlock (float** in, int inFrames, float** out) = 0;
    // Input frames the next ProcessBlock needs for one output block, net of
    // what is already queued; never negative.
    virtual int GetInputFramesNeeded() = 0;
    // -1 (nothing changes) for a size below 0 or above maxFramesPerCall; else
    // stores it and returns GetInputFramesNeeded(). A block of 0 frames runs
    // no hops; before the first block it still asks for the start-up's input
    // (the engine's latency and the hops that make up its output latency),
    // which then stays queued for the blocks after it; after the first block
    // it asks for none.
    [[nodiscard]] virtual int SetOutputBlockSize (int outFrames) = 0;
    // The largest input block one call can need; size input buffers by it.
    // In modes 0 to 2 it holds the first block at any factors the setters
    // take (the lowest pitch, whose start-up latency is longest, and a high
    // pitch over a small stretch, whose hops give few frames each, included),
    // and no block asks for more: should a sequence of calls call for more
    // (start-up latency still to drop after factor changes), a block's hops
    // stop where their input would pass it, the block is silence and the
    // rest follows in the next blocks.
    virtual int GetMaxInputFramesNeeded() = 0;
    // Keep the pitch and fit the stretch to the engine's hop grid, writing the
    // used stretch back. 0, or 2 (nothing changes) for a factor at or below 0 or
    // not finite, a stretch or a product below the minimum combined factor given
    // at creation, a pitch below 0.125 (modes 0 to 2; see below for 3 and
    // 4), or, in modes 0 to 2, a
    // product above the most the hop grid carries: 2^28 (268435456) in modes 1
    // and 2, 2^27 (134217728) in mode 0. Up to it the product written back is
    // within a frame per hop of the one asked (about 0.2 % at the top), and
    // the pair a setter leaves (the factor written back, the other as given)
    // passes the setters' own test, so setting it again is taken: no factor
    // or float product comes back under the floor it was checked against
    // (the minimum for a stretch and a product, 0.125 for a pitch).
    // High pitches are taken; the work per block grows with
    // the pitch (at pitch 256 about a third of a block's duration), and what a
    // pitch moves above the output's Nyquist frequency is not synthesised.
    // The monophonic modes use the factors as given (nothing is written back)
    // and take any stretch (it only moves their grains' read position), and
    // run it for as long as the stream goes on (a flush at a huge stretch
    // does not end: its tail is the buffered input times the stretch). Any
    // pitch down to the minimum combined factor is taken, and below it
    // refused, since they read their grains at the inverse pitch; mode 4
    // also refuses a pitch above 65536, where
    // its grain resampling stops (it runs slower than real time from about
    // pitch 512 at 44100 Hz, 64 at 384000 Hz). Their grain spacing is whole
    // output frames (a grain's mark period over the pitch, rounded), so a
    // tone put at n output frames a period comes out up to
    // 1200 x log2 (n / (n - 1/2)) cents sharp or 1200 x log2 ((n + 1/2) / n)
    // flat, and further off where its marks' periods, and the spacings with
    // them, differ: a 110 Hz tone at 44100 Hz and pitches 32 to 64 (n 12.5
    // to 6.3) measured up to 141 cents off in mode 3 and 287 in mode 4 (130
    // at pitch 62 in both), a tone put at 18 kHz up to 330 cents. A tone
    // put at twice the sample rate or above is left
    // out. In modes 0 to 2 a setter that succeeds before the first block has
    // the engine drop its start-up output, the output latency; without one
    // the first output frames are that start-up output, and a setter that
    // succeeds before all of it was delivered (blocks of 0 frames, or blocks
    // that played only its opening silence) drops the rest of it.
    // At factors that do not change, modes 0 to 2 keep a steady tone's
    // level at combined factors of 0.25, 0.5 and 1.5 to 16: a 440 Hz sine or
    // a tone of three partials stays within 1 dB of its own level in every
    // window of two periods after the first second (1.7 dB in mode 2 at
    // exactly 1.5). Above 16 no level is promised. A tone that starts with
    // the stream starts at its own level: a 440 Hz sine stays within 1.1
    // times its peak over its first quarter second (stretches 0.25, 0.3, 0.5
    // and 2, and pitch 0.655 at stretch 1; 44.1 and 96 kHz).
    [[nodiscard]] virtual int SetFactorsAdjustStretch (float* stretch, float pitch, bool syncPosition) = 0;
    // As SetFactorsAdjustStretch, keeping the stretch and writing the pitch back.
    // Position keeping in modes 0 to 2 (H = 1024 frames below 64 kHz, 2048
    // below 128 kHz, doubling per octave up to 8192): the input taken follows
    // the stretches reported, each output frame counted at the stretch in
    // force when it is delivered. Output made before a change plays after it
    // (one hop hands out up to two frames in modes 1 and 2, six in mode 0:
    // 24,576 output frames at 44.1 kHz, stretch 48, pitch 1/8). Fed exactly
    // what it asks (stretches 0.15 to 16 changed every 1 to 7 blocks, 22.05
    // to 192 kHz, blocks of 64 to 1024 frames or random, the pitch fixed or
    // moving from 0.5 to 2, minimum factors 0.07 and 0.2, freezes of either
    // kind, empty blocks):
    // (a) settled (a stretch held 60 blocks, the output buffered at the
    // change played), the input taken is within 3 H of what the stretches
    // ask and GetInputPosition within 4 H (both 8 H at 6 to 16), except less
    // than a quarter above the minimum combined factor and after freezes
    // running on at 0.15 to 0.33 with a moving pitch (6 H taken, 19 H);
    // (b) at any time, less the difference the output buffered at the last
    // change explains (made at one stretch, counted at the next; for the
    // position, as it plays), within 32, 17 and 13 H taken and 22, 20 and
    // 11 H position in modes 0, 1 and 2.
    // Never: a trim at factors that do not change (output and cost are the
    // untrimmed engine's), a pitch moved to keep the position, a hop on input
    // not passed, a block asking more than GetMaxInputFramesNeeded, a hop
    // taking input faster than the minimum combined factor allows.
    [[nodiscard]] virtual int SetFactorsAdjustPitch (float stretch, float* pitch, bool syncPosition) = 0;
    // Spectral-envelope factor and order; only the pro mode uses them, the
    // other modes accept and ignore them (0). The pro mode's factor moves the
    // formants (above 1 down, below 1 up) by at most two octaves: 0, or
    // 5000003 (nothing changes) for a factor outside 0.25 to 4 or NaN; at 1
    // (the default) the sound is as without the envelope. The order (default
    // 128) takes any value and returns 0: below 16 it counts as 16, and from
    // 256 on it makes no further difference (the envelope's coefficients,
    // order x rate / 44100, stop at a quarter of its frame); the lower, the
    // broader the envelope. A shift may make a sound louder, a shift up the
    // most, and most at an onset, whose broad spectrum the moved envelope
    // lifts towards its peak; never past 4 times the input's peak within
    // about 23 ms either side (1024 frames at 44100 and 48000 Hz, 2048 at
    // 88200 and 96000 Hz): at stretch and pitch 1 the output stays within
    // that. A steady tone is lifted at most 1.4 times (factor 0.25, tones
    // from 50 Hz to 30 kHz, every order, 44100 to 192000 Hz). A pure tone has
    // no partials where its formant moves to: shifted far, what remains of it
    // is mostly its own spectral skirt, lifted around the moved formant.
    [[nodiscard]] virtual int SetEnvelopeFactor (float factor) = 0;
    [[nodiscard]] virtual int SetEnvelopeOrder (int order) = 0;
    // Drops all queued audio and positions, back to the state after creation:
    // modes 0 to 2 return to stretch and pitch 1 (the monophonic modes keep
    // their factors); the independent-channels setting stays. Allocates
    // nothing.
    virtual void Reset() = 0;
    // After the input has ended: one more full block (returns the block size),
    // then the partial rest (its frame count), then -1 when nothing is left.
    // The tail is at most the queued input times the stretch plus the
    // latency. From the first call on (one at a block size of 0 included,
    // which delivers nothing and returns -1) the engine takes no input (see
    // ProcessBlock) and GetInputFramesNeeded returns 0, until Reset.
    [[nodiscard]] virtual int FlushOutput (float** out) = 0;
    // Output frames produced and not yet delivered.
    virtual int GetBufferedOutputFrames() = 0;
    // With two channels in modes 0 to 2, true stops coupling them as a stereo
    // pair. In modes 1 and 2 the first channel then comes out as a
    // one-channel engine gives it, whatever the second holds. In mode 0 the
    // band above 1500 Hz takes its pitch marks from both channels together
    // and both channels share one blend of the two bands, so the second
    // channel still reaches the first. In every mode the second channel
    // follows the first channel's analysis, so it is not what a one-channel
    // engine gives for it. Other channel counts and modes 3 and 4 ignore
    // it. Switching it while audio runs may click once: set it before the
    // first block or right after Reset (it stays across Reset). Returns 0.
    [[nodiscard]] virtual int SetIndependentChannels (bool on) = 0;
    // The input frame of the next output frame heard, in whole frames (bounds:
    // SetFactorsAdjustPitch). It never moves back until Reset, never lies
    // before the start and never passes the input taken, a flush included.
    virtual int64_t GetInputPosition() = 0;
    // first freezes the sound; second (with first) lets the input run on
    // during the freeze, at the stretch in force. 0, or 5000003 (both cleared) when first is switched
    // on while the hops are subdivided. Frozen before the first block, the
    // start-up latency is dropped as after a factor setter. A freeze holds
    // the second analysed frame of a stream at the earliest (the first has
    // no phase advances to go on), so frozen from the start the engine takes
    // one more analysis hop of input before the sound stands still. Without
    // the input running on, a freeze takes no input and its output asks for
    // none: the input taken and GetInputPosition go on from where they stood
    // (within one H in every mode), and the difference from the reported
    // stretches that stood when it began is worked off after it; with it
    // running on, the input taken during the freeze counts against the
    // stretch and what it is off by is worked off afterwards.
    [[nodiscard]] virtual int SetVocoderFlags (bool first, bool second) = 0;

    // Creates an engine. maxFramesPerCall 0 to 1024, channels 1 to 48,
    // sampleRate 8000 to 384000 Hz, minCombinedFactor the smallest
    // stretch x pitch (and smallest stretch) the caller will set. Writes the
    // engine or null to *out; returns 0, 5000003 (frames, factor, a null out,
    // or buffers too large to be sized; a minimum factor above the most the
    // hop grid carries in modes 0 to 2, or above 65536 in mode 4, past every
    // factor those modes can run), 5000004 (rate), 5000005 (channels)
    // or 1000001 (out of memory, or no processing core for the mode).
    // Memory: the input buffering grows as channels x F / minCombinedFactor
    // samples, F the engine's frame at the rate (modes 0, 1 and 2: 2048
    // below 32000 Hz, doubling at 32000, 64000, 128000 and 256000 Hz; modes 3
    // and 4: 2048 below 64000 Hz, doubling at 64000, 128000 and 256000 Hz),
    // several times over, and the pro mode's grain synthesis about 12 times
    // its largest input block per channel. 2 channels at 44100 Hz with factor
    // 0.1 take a few MB, 48 channels at 384000 Hz with factor 0.1 about
    // 550 MB, the pro mode at 384000 Hz with factor 1/128 about 450 MB per
    // channel. Creation refuses only what cannot be sized (5000003: a frame
    // count past what the engine's counters hold; the pro mode's grain
    // buffers stop at 2^27 frames) or allocated (1000001); the buffers are
    // zeroed as they are made, so on a system that overcommits memory a
    // request far beyond the physical memory may end the process instead.
    [[nodiscard]] static TrvError_t CreateEngine (CMorvatineProV3If** out,
                                                  int maxFramesPerCall,
                                                  int channels,
                                                  float sampleRate,
                                                  MorvatineMode_t mode,
                                                  float minCombinedFactor);
    // Releases an engine made by CreateEngine; null or a foreign object is
    // ignored. Always returns 0 and does not clear the caller's pointer.
    static int DestroyEngine (CMorvatineProV3If* engine);
    // The engine's version string, "3.4.5+482c127"; valid for the program's
    // lifetime.
    static const char* GetEngineVersion();
};
