#pragma once

// The voice's arithmetic on runs of values, several at a time: the operators'
// table read (every oversampled step of a run: the phase pushed by the
// modulation, read across samples and frames of a band-limited row, times the
// envelope and level), the rows a moving frame position reads, the pitch
// factors of shifts in semitones, the phases of several operators stepped side
// by side, the LFO sines and the followers' logarithms, and the checks a run needs.
//
// Each runs in one translation unit compiled for any x86-64 (SSE2, two doubles
// at a time, or one value at a time where the values wait on each other) and
// in one compiled for AVX2 (four at a time); the choice is made once, by what
// the processor offers. (The table's neighbouring samples come by plain and
// broadcast loads: on the processors measured, AVX2's gathers were slower.)
// Both give the same bits, and the same as the one-value forms below, which
// the rest of the voice uses: the same operations in the same precision,
// without fused multiply-adds. The sines and logarithms give the C library's
// bits: the SSE2 form calls it, and the AVX2 form follows, with fused
// multiply-adds, what it does on a processor with AVX2.
//
// Besides declarations this header holds only intrinsics and code in an
// unnamed namespace, so no inline function compiled for AVX2 can stand in for
// one compiled for the baseline.

#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace voicekernels
{
    /** What one operator reads for a run of host samples. */
    struct TableRun
    {
        const float* table = nullptr;           // the table's samples; rows are offsets into them
        const double* phase = nullptr;          // per step: the phase before the step
        const double* modulation = nullptr;     // per step: the modulators' outputs, summed
        const double* modulationScale = nullptr;// per host sample: cycles of offset per unit of modulation
        const double* gain = nullptr;           // per host sample: envelope x level
        const int32_t* row0 = nullptr;          // per host sample: offset of the frame at or below the position
        const int32_t* row1 = nullptr;          // per host sample: offset of the frame above (row0 on a frame)
        const float* fraction = nullptr;        // per host sample: how far towards row1
        bool rowsHold = false;                  // row0, row1 and fraction hold: only their first entries are read
        int samples = 0;
        int factor = 1;                         // 1, 2 or 4 steps per host sample
    };

    /** Writes the output of every step of the run. */
    void readTable (const TableRun& run, double* out) noexcept;

    /** The phases of up to sixteen operators that only run forward, side by
        side: each lane steps from its phase (0 to 1) by its host sample's
        increment (0 <= increment < 1), wrapping, and writes the phase before
        each step. A lane's every step waits for its addition before; side by
        side, the lanes' additions overlap. */
    struct PhaseLanes
    {
        static constexpr int maxLanes = 16;
        int count = 0;                                  // lanes in use
        int factor = 1;                                 // steps per host sample: 1, 2 or 4
        // Set for the lanes in use only (the rest are never read), so that
        // lanes on the stack cost nothing to make.
        const double* increment[maxLanes];              // per host sample
        double* phases[maxLanes];                       // per step
        int steps[maxLanes];
        double phase[maxLanes];                         // where each starts; on return, where it ends
        bool wrappedLast[maxLanes];                     // whether its last step wrapped (kept without steps)
        double phaseAfterWrap[maxLanes], incrementAtWrap[maxLanes];   // of its last wrap (kept without one)
    };

    /** Steps every lane through all its steps. */
    void stepPhases (PhaseLanes& lanes) noexcept;

    /** The most phases addWhileBelowOne takes. */
    constexpr int maxPhasesBelowOne = 32;

    /** Moves up to maxPhasesBelowOne phases on by their steps (each from 0 to
        below half a cycle), times over, while every one stays below 1: returns
        how many times they all moved. The step where any would reach 1 is not taken. */
    int addWhileBelowOne (double* phases, const double* steps, int count, int times) noexcept;

    /** Where a run of frame positions reads a table: each position's rows
        (see frameRowsAt) at a band-limited level per position, or at one
        level for the run where levels is null. */
    struct FrameRowsRun
    {
        const float* position = nullptr;        // per host sample, 0 to 1
        const int* levels = nullptr;            // per host sample, or null: level
        int level = 0;
        int lastFrame = 0;                      // the table's last frame (0 or more)
        int32_t frameStride = 0, levelStride = 0;   // how far apart the rows of neighbouring frames and levels lie
        int samples = 0;
    };

    /** Writes every host sample's rows, as frameRowsAt gives them. */
    void frameRows (const FrameRowsRun& run, int32_t* row0, int32_t* row1, float* fraction) noexcept;

    /** The pitch factors of n shifts in semitones: factors[i] =
        2^(semitones[i] / 12), as exp2At (octavesOf (semitones[i])) gives it. */
    void semitoneFactors (const float* semitones, double* factors, int n) noexcept;

    /** y[i] = std::sin (x[i]) for n values, to the bit (x and y may be the
        same array). */
    void sines (const float* x, float* y, int n) noexcept;

    /** y[i] = std::log10 (x[i]) for n values, to the bit (x and y may be the
        same array). */
    void log10s (const float* x, float* y, int n) noexcept;

    /** Whether every one of n values lies in [0, 1) (no number does not). */
    bool allWithinUnit (const double* x, int n) noexcept;

    /** Whether any of n values differs from 0. */
    bool anyNonZero (const float* x, int n) noexcept;

    /** The path the kernels take on this processor. */
    enum class Path { baseline, avx2 };
    Path currentPath() noexcept;

    /** Chooses a path, for the tests that play both; refuses AVX2 where the
        processor lacks it. Returns whether the path is now in use. */
    bool usePath (Path) noexcept;

    // The two forms, each in its own translation unit.
    void readTableBaseline (const TableRun&, double*) noexcept;
    void readTableAvx2 (const TableRun&, double*) noexcept;
    void frameRowsBaseline (const FrameRowsRun&, int32_t*, int32_t*, float*) noexcept;
    void frameRowsAvx2 (const FrameRowsRun&, int32_t*, int32_t*, float*) noexcept;
    void semitoneFactorsBaseline (const float*, double*, int) noexcept;
    void semitoneFactorsAvx2 (const float*, double*, int) noexcept;
    void sinesBaseline (const float*, float*, int) noexcept;
    void sinesAvx2 (const float*, float*, int) noexcept;
    void log10sBaseline (const float*, float*, int) noexcept;
    void log10sAvx2 (const float*, float*, int) noexcept;
    void stepPhasesBaseline (PhaseLanes&) noexcept;
    void stepPhasesAvx2 (PhaseLanes&) noexcept;
    int addWhileBelowOneBaseline (double*, const double*, int, int) noexcept;
    int addWhileBelowOneAvx2 (double*, const double*, int, int) noexcept;
    bool allWithinUnitBaseline (const double*, int) noexcept;
    bool allWithinUnitAvx2 (const double*, int) noexcept;
    bool anyNonZeroBaseline (const float*, int) noexcept;
    bool anyNonZeroAvx2 (const float*, int) noexcept;
}

namespace
{
    // Internal to each translation unit that includes this header.

   #if defined (__GNUC__)
    // The voice's control arithmetic, compiled twice: once for any x86-64 and
    // once for AVX2, where eight floats (four doubles) go at a time. The AVX2
    // form takes everything it calls from the same file inline (flatten), so
    // that the whole of it is compiled for AVX2; what it calls in other files
    // stays their baseline form. No fused multiply-adds either way (AVX2 does
    // not bring them), so both give the same bits.
    template <typename Body>
    __attribute__ ((target ("avx2"), flatten)) void runForAvx2 (Body& body) noexcept   { body(); }
   #endif

    template <typename Body>
    void runForBaseline (Body& body) noexcept   { body(); }

    /** Runs body in the form the voice kernels use on this processor. */
    template <typename Body>
    void onKernelPath (Body&& body) noexcept
    {
       #if defined (__GNUC__)
        if (voicekernels::currentPath() == voicekernels::Path::avx2)
        {
            runForAvx2 (body);
            return;
        }
       #endif
        runForBaseline (body);
    }

    /** Where a phase x in cycles falls in a row: the sample at or below it
        and how far towards the next. A phase beyond 2^30 samples, or no
        number, falls at the cycle's start. */
    struct TablePoint
    {
        int32_t index;
        float along;
    };

    inline TablePoint tablePointAt (double x) noexcept
    {
        constexpr double limit = 1073741824.0;
        double scaled = x * 2048.0;
        scaled = scaled > -limit ? scaled : -limit;     // no number reads as -limit
        scaled = scaled < limit ? scaled : limit;
        const double truncated = (double) (int32_t) scaled;
        const double below = truncated - (double) (truncated > scaled);   // the floor, without a branch
        return { ((int32_t) below) & 2047, (float) (scaled - below) };
    }

    /** One row at a point, across its two neighbouring samples. */
    inline float rowAt (const float* row, TablePoint p) noexcept
    {
        return row[p.index] + p.along * (row[p.index + 1] - row[p.index]);
    }

    /** The table at a phase x in cycles: across samples, then across two
        frames' rows. */
    inline float readTableAt (double x, const float* row0, const float* row1, float fraction) noexcept
    {
        const auto p = tablePointAt (x);
        const float r0 = rowAt (row0, p);
        const float r1 = rowAt (row1, p);
        return r0 + fraction * (r1 - r0);
    }

    /** The rows a frame position (0 to 1) reads in a table whose last frame
        is lastFrame, as offsets: the frame at or below the position and the
        one above (the same one on a frame exactly, the last one included),
        with how far towards the second. levelOffset: where the band-limited
        level's row lies within a frame. */
    struct FrameRows
    {
        int32_t row0 = 0, row1 = 0;
        float fraction = 0.0f;
    };

    inline FrameRows frameRowsAt (float position, int lastFrame, int32_t levelOffset, int32_t frameStride) noexcept
    {
        const float fp = position * (float) lastFrame;
        int f0 = (int) fp;
        f0 = f0 > 0 ? f0 : 0;
        f0 = f0 < lastFrame ? f0 : lastFrame;
        const float along = fp - (float) f0;
        const bool onFrame = f0 == lastFrame || along == 0.0f;   // along is 0 exactly where fp is f0
        const int32_t row0 = f0 * frameStride + levelOffset;
        return { row0, onFrame ? row0 : row0 + frameStride, onFrame ? 0.0f : along };
    }

    /** Whether held rows (only their first entries count) are one and the
        same row at no fraction, a position on a frame: readOneRowAt reads them. */
    inline bool heldRowsAreOne (bool rowsHold, const int32_t* row0, const int32_t* row1, const float* fraction) noexcept
    {
        return rowsHold && row0[0] == row1[0] && fraction[0] == 0.0f;
    }

    /** readTableAt where both rows are one and the same: r1 - r0 is then +0,
        so the frames' blend adds fraction x 0 (which turns a -0 into +0, or
        not, as the blend would). Takes that addend, fraction * 0. */
    inline float readOneRowAt (double x, const float* row, float zeroBlend) noexcept
    {
        return rowAt (row, tablePointAt (x)) + zeroBlend;
    }

    namespace exp2terms
    {
        // 2^f = e^(f ln 2) for |f| <= 1/2: the Taylor terms (ln 2)^k / k!,
        // to within about one unit in the last place.
        constexpr double c[] { 1.0, 0.6931471805599453, 0.24022650695910072, 0.05550410866482158,
                               0.009618129107628477, 0.0013333558146428443, 0.0001540353039338161,
                               1.5252733804059841e-05, 1.321548679014431e-06, 1.01780860092397e-07,
                               7.054911620801123e-09, 4.4455382718708116e-10, 2.5678435993488206e-11,
                               1.3691488853904128e-12 };
        constexpr double shifter = 6755399441055744.0;      // 1.5 x 2^52: adding it rounds to an integer, kept in the low bits
        constexpr double limit = 1000.0;
        constexpr double twelfth = 1.0 / 12.0, semitonesLimit = 1.0e6;
    }

    /** A shift in semitones as octaves: its quotient by 12 without a division.
        The product with 1/12 is within a unit in the last place; the remainder
        x - 12 q is then exact (each subtraction below is), and one step by it
        gives the correctly rounded quotient for every float up to a million
        (checked for them all), that is, the bits of x / 12, but for a -0,
        which comes out +0. Larger shifts (and no number) are held to a
        million first: 2^x holds its input to +-1000 anyway. */
    inline double octavesOf (float semitones) noexcept
    {
        using namespace exp2terms;
        double x = (double) semitones;
        x = x > -semitonesLimit ? x : -semitonesLimit;
        x = x < semitonesLimit ? x : semitonesLimit;
        const double q = x * twelfth;
        const double remainder = (x - 8.0 * q) - 4.0 * q;
        return q + remainder * twelfth;
    }

    /** 2^x, as the runs compute it: x rounded to an integer n and a rest f,
        2^f by its Taylor polynomial, 2^n added to the exponent. */
    inline double exp2At (double x) noexcept
    {
        using namespace exp2terms;
        double v = x > -limit ? x : -limit;
        v = v < limit ? v : limit;
        const double shifted = v + shifter;
        const double f = v - (shifted - shifter);
        double p = c[13];
        for (int k = 12; k >= 0; --k)
            p = p * f + c[k];

        int64_t bits, whole, base;
        std::memcpy (&bits, &p, sizeof (bits));
        std::memcpy (&whole, &shifted, sizeof (whole));
        std::memcpy (&base, &shifter, sizeof (base));
        bits += (int64_t) ((uint64_t) (whole - base) << 52);
        double y;
        std::memcpy (&y, &bits, sizeof (y));
        return y;
    }
}

#if defined (VOICE_KERNELS_IMPLEMENTATION)
namespace
{
    /** One step of a table run, as readTableAt reads it. */
    inline double readStep (const voicekernels::TableRun& in, int s, int j) noexcept
    {
        const double x = in.phase[s] + in.modulation[s] * in.modulationScale[j];
        const int r = in.rowsHold ? 0 : j;
        return (double) readTableAt (x, in.table + in.row0[r], in.table + in.row1[r], in.fraction[r]) * in.gain[j];
    }

    /** The rows of a frame-rows run from host sample `from` on, one at a time. */
    inline void frameRowsFrom (const voicekernels::FrameRowsRun& in, int from, int32_t* row0, int32_t* row1, float* fraction) noexcept
    {
        for (int i = from; i < in.samples; ++i)
        {
            const auto rows = frameRowsAt (in.position[i], in.lastFrame, (in.levels != nullptr ? in.levels[i] : in.level) * in.levelStride,
                                           in.frameStride);
            row0[i] = rows.row0;
            row1[i] = rows.row1;
            fraction[i] = rows.fraction;
        }
    }

    /** Steps one lane from step `from` to its last, one addition at a time. */
    inline void stepLane (voicekernels::PhaseLanes& l, int lane, int from) noexcept
    {
        const int shift = l.factor == 4 ? 2 : l.factor - 1;
        const double* increment = l.increment[lane];
        double* phases = l.phases[lane];
        double p = l.phase[lane], after = l.phaseAfterWrap[lane], incrementAtWrap = l.incrementAtWrap[lane];
        bool wrapped = l.wrappedLast[lane];
        for (int s = from; s < l.steps[lane]; ++s)
        {
            const double i = increment[s >> shift];
            phases[s] = p;
            p += i;
            wrapped = p >= 1.0;
            if (wrapped)
            {
                p -= 1.0;
                after = p;
                incrementAtWrap = i;
            }
        }
        l.phase[lane] = p;
        l.wrappedLast[lane] = wrapped;
        l.phaseAfterWrap[lane] = after;
        l.incrementAtWrap[lane] = incrementAtWrap;
    }
}
#endif
