// The voice kernels for any x86-64: two doubles at a time in SSE2; and the
// choice between them and the AVX2 kernels (VoiceKernelsAvx2.cpp), made once
// by what the processor offers.

#define VOICE_KERNELS_IMPLEMENTATION 1
#include "VoiceKernels.h"

#include <atomic>
#include <cmath>

namespace
{
    /** Two steps s, s + 1 of host samples j0 and j1 (equal unless one step per sample). */
    inline void readTwo (const voicekernels::TableRun& in, int s, int j0, int j1, double* out) noexcept
    {
        // The phase pushed by the modulation, in samples of a 2048-sample cycle, as tablePointAt
        // scales it. It is held to 2^30 either way so that the truncation to 32-bit integers below
        // never overflows.
        constexpr double limit = 1073741824.0;
        const __m128d scale = _mm_setr_pd (in.modulationScale[j0], in.modulationScale[j1]);
        __m128d scaled = _mm_mul_pd (_mm_add_pd (_mm_loadu_pd (in.phase + s), _mm_mul_pd (_mm_loadu_pd (in.modulation + s), scale)),
                                     _mm_set1_pd (2048.0));
        scaled = _mm_max_pd (scaled, _mm_set1_pd (-limit));   // no number reads as -limit
        scaled = _mm_min_pd (scaled, _mm_set1_pd (limit));

        // Floor without a branch: truncate towards zero, then take 1 off where that went up. For
        // example, scaled -2.5 truncates to -2, which is above it, so below is -3, a is 0.5 and
        // the index is -3 & 2047 = 2045.
        const __m128d truncated = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (scaled));
        const __m128d below = _mm_sub_pd (truncated, _mm_and_pd (_mm_cmpgt_pd (truncated, scaled), _mm_set1_pd (1.0)));
        const __m128 a = _mm_cvtpd_ps (_mm_sub_pd (scaled, below));
        // The mask wraps the floor into one cycle. Because the read also takes index + 1, every
        // row is read up to its sample at 2048.
        const __m128i i = _mm_and_si128 (_mm_cvttpd_epi32 (below), _mm_set1_epi32 (2047));
        const int i0 = _mm_cvtsi128_si32 (i), i1 = _mm_cvtsi128_si32 (_mm_shuffle_epi32 (i, 1));
        // With held rows, both steps read the first host sample's rows and fraction.
        const int r0 = in.rowsHold ? 0 : j0, r1 = in.rowsHold ? 0 : j1;

        // Each lane's two neighbouring samples with one load: (lane 0, lane 1, next 0, next 1).
        const auto pair = [&] (const int32_t* rows) noexcept
        {
            // Each 64-bit load brings a lane's sample and the one after it. The unpack orders them
            // (lane 0, lane 1, next 0, next 1), and movehl lines the nexts up under the samples.
            // Only the low two lanes of the result count.
            const __m128 p0 = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (in.table + rows[r0] + i0)));
            const __m128 p1 = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (in.table + rows[r1] + i1)));
            const __m128 both = _mm_unpacklo_ps (p0, p1);
            return _mm_add_ps (both, _mm_mul_ps (a, _mm_sub_ps (_mm_movehl_ps (both, both), both)));
        };
        const __m128 below0 = pair (in.row0), below1 = pair (in.row1);
        // The frames' blend runs in float and is widened only afterwards, then times the gain, in
        // readStep's order, so both give the same bits.
        const __m128 fraction = _mm_setr_ps (in.fraction[r0], in.fraction[r1], 0.0f, 0.0f);
        const __m128 r = _mm_add_ps (below0, _mm_mul_ps (fraction, _mm_sub_ps (below1, below0)));
        _mm_storeu_pd (out + s, _mm_mul_pd (_mm_cvtps_pd (r), _mm_setr_pd (in.gain[j0], in.gain[j1])));
    }
}

void voicekernels::readTableBaseline (const TableRun& in, double* out) noexcept
{
    // With one step per host sample, a pair of steps spans two host samples. With 2 or 4, s is
    // even, so s and s + 1 share host sample s / factor.
    const int steps = in.samples * in.factor;
    int s = 0;
    if (in.factor == 1)
        for (; s + 2 <= steps; s += 2)
            readTwo (in, s, s, s + 1, out);
    else
        for (; s + 2 <= steps; s += 2)
            readTwo (in, s, s / in.factor, s / in.factor, out);

    // Only an odd step count, at factor 1 with odd samples, leaves a last step, which is read one
    // at a time.
    for (; s < steps; ++s)
        out[s] = readStep (in, s, s / in.factor);
}

void voicekernels::frameRowsBaseline (const FrameRowsRun& in, int32_t* row0, int32_t* row1, float* fraction) noexcept
{
    // Each position's rows take a few integer steps, so the baseline works them out one host
    // sample at a time.
    frameRowsFrom (in, 0, row0, row1, fraction);
}

void voicekernels::semitoneFactorsBaseline (const float* x, double* y, int n) noexcept
{
    using namespace exp2terms;
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        // As octavesOf: held to a million (no number as minus a million), then a twelfth.
        __m128d s = _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (x + i))));
        // Like octavesOf: held to a million, quotient by 1/12, exact remainder, one correcting
        // step, in the same order so the bits match.
        s = _mm_min_pd (_mm_max_pd (s, _mm_set1_pd (-semitonesLimit)), _mm_set1_pd (semitonesLimit));
        const __m128d q = _mm_mul_pd (s, _mm_set1_pd (twelfth));
        const __m128d remainder = _mm_sub_pd (_mm_sub_pd (s, _mm_mul_pd (_mm_set1_pd (8.0), q)), _mm_mul_pd (_mm_set1_pd (4.0), q));
        const __m128d octaves = _mm_add_pd (q, _mm_mul_pd (remainder, _mm_set1_pd (twelfth)));

        __m128d v = _mm_max_pd (octaves, _mm_set1_pd (-limit));
        v = _mm_min_pd (v, _mm_set1_pd (limit));
        // Adding 1.5 x 2^52 rounds v to the nearest integer n, and f = v - n lies in [-1/2, 1/2].
        // For v = 2.7, n is 3 and f is -0.3.
        const __m128d shifted = _mm_add_pd (v, _mm_set1_pd (shifter));
        const __m128d f = _mm_sub_pd (v, _mm_sub_pd (shifted, _mm_set1_pd (shifter)));
        // Horner's rule over the Taylor terms, highest first, as exp2At.
        __m128d p = _mm_set1_pd (c[13]);
        for (int k = 12; k >= 0; --k)
            p = _mm_add_pd (_mm_mul_pd (p, f), _mm_set1_pd (c[k]));
        // n is the difference of the two bit patterns; shifted into the exponent field, it
        // multiplies p by 2^n. For 12 semitones: octaves 1, n 1, f 0, p 1, giving 2.
        const __m128i whole = _mm_sub_epi64 (_mm_castpd_si128 (shifted), _mm_castpd_si128 (_mm_set1_pd (shifter)));
        _mm_storeu_pd (y + i, _mm_castsi128_pd (_mm_add_epi64 (_mm_castpd_si128 (p), _mm_slli_epi64 (whole, 52))));
    }
    for (; i < n; ++i)
        y[i] = exp2At (octavesOf (x[i]));
}

void voicekernels::sinesBaseline (const float* x, float* y, int n) noexcept
{
    // The C library itself, so its bits are exact by definition.
    for (int i = 0; i < n; ++i)
        y[i] = std::sin (x[i]);
}

void voicekernels::log10sBaseline (const float* x, float* y, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        y[i] = std::log10 (x[i]);
}

bool voicekernels::allWithinUnitBaseline (const double* x, int n) noexcept
{
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd (1.0);
    // All lanes start true and each pair can only clear them; no number fails both comparisons and
    // clears its lane. With n 0 the answer is true.
    __m128d all = _mm_castsi128_pd (_mm_set1_epi32 (-1));
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const __m128d v = _mm_loadu_pd (x + i);
        all = _mm_and_pd (all, _mm_and_pd (_mm_cmpge_pd (v, zero), _mm_cmplt_pd (v, one)));
    }
    // 3: both lanes stayed true.
    bool within = _mm_movemask_pd (all) == 3;
    for (; i < n; ++i)
        within = within && x[i] >= 0.0 && x[i] < 1.0;
    return within;
}

bool voicekernels::anyNonZeroBaseline (const float* x, int n) noexcept
{
    __m128 any = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4)
        any = _mm_or_ps (any, _mm_cmpneq_ps (_mm_loadu_ps (x + i), _mm_setzero_ps()));
    bool found = _mm_movemask_ps (any) != 0;
    for (; i < n; ++i)
        found = found || x[i] != 0.0f;
    return found;
}

int voicekernels::addWhileBelowOneBaseline (double* phases, const double* steps, int count, int times) noexcept
{
    for (int t = 0; t < times; ++t)
    {
        // Every phase is checked before any is moved, so a time is taken by all of them or none.
        // With count 0 every time is taken.
        for (int i = 0; i < count; ++i)
            if (! (phases[i] + steps[i] < 1.0))
                return t;
        for (int i = 0; i < count; ++i)
            phases[i] += steps[i];
    }
    return times;
}

void voicekernels::stepPhasesBaseline (PhaseLanes& lanes) noexcept
{
    // Baseline: each lane alone, from its first step, each addition waiting on the one before.
    for (int lane = 0; lane < lanes.count; ++lane)
        stepLane (lanes, lane, 0);
}

//==============================================================================
namespace
{
    // Both AVX2 and FMA are required; the AVX2 sines and logarithms need the fused multiply-adds.
    // Other compilers always take the baseline.
    bool hasAvx2() noexcept
    {
       #if defined (__GNUC__)
        __builtin_cpu_init();   // this may run before the library's own start-up has done it
        // Every processor with AVX2 has fused multiply-adds too; the sines
        // and logarithms take them, as the C library's do on such a processor.
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
       #else
        return false;
       #endif
    }

    // Set once at static start-up. Relaxed order is enough, since the flag is the only value
    // shared and either path gives the same bits.
    std::atomic<bool> avx2InUse { hasAvx2() };
}

voicekernels::Path voicekernels::currentPath() noexcept
{
    return avx2InUse.load (std::memory_order_relaxed) ? Path::avx2 : Path::baseline;
}

bool voicekernels::usePath (Path path) noexcept
{
    // The baseline is always accepted; AVX2 only where the processor offers it, leaving the path
    // unchanged otherwise.
    if (path == Path::avx2 && ! hasAvx2())
        return false;
    avx2InUse.store (path == Path::avx2, std::memory_order_relaxed);
    return true;
}

void voicekernels::readTable (const TableRun& run, double* out) noexcept
{
    // Each call reads the flag afresh, so usePath affects only the calls after it.
    if (avx2InUse.load (std::memory_order_relaxed))
        readTableAvx2 (run, out);
    else
        readTableBaseline (run, out);
}

void voicekernels::frameRows (const FrameRowsRun& run, int32_t* row0, int32_t* row1, float* fraction) noexcept
{
    if (avx2InUse.load (std::memory_order_relaxed))
        frameRowsAvx2 (run, row0, row1, fraction);
    else
        frameRowsBaseline (run, row0, row1, fraction);
}

void voicekernels::semitoneFactors (const float* semitones, double* factors, int n) noexcept
{
    if (avx2InUse.load (std::memory_order_relaxed))
        semitoneFactorsAvx2 (semitones, factors, n);
    else
        semitoneFactorsBaseline (semitones, factors, n);
}

void voicekernels::stepPhases (PhaseLanes& lanes) noexcept
{
    if (avx2InUse.load (std::memory_order_relaxed))
        stepPhasesAvx2 (lanes);
    else
        stepPhasesBaseline (lanes);
}

void voicekernels::sines (const float* x, float* y, int n) noexcept
{
    if (avx2InUse.load (std::memory_order_relaxed))
        sinesAvx2 (x, y, n);
    else
        sinesBaseline (x, y, n);
}

void voicekernels::log10s (const float* x, float* y, int n) noexcept
{
    if (avx2InUse.load (std::memory_order_relaxed))
        log10sAvx2 (x, y, n);
    else
        log10sBaseline (x, y, n);
}

bool voicekernels::allWithinUnit (const double* x, int n) noexcept
{
    return avx2InUse.load (std::memory_order_relaxed) ? allWithinUnitAvx2 (x, n) : allWithinUnitBaseline (x, n);
}

bool voicekernels::anyNonZero (const float* x, int n) noexcept
{
    return avx2InUse.load (std::memory_order_relaxed) ? anyNonZeroAvx2 (x, n) : anyNonZeroBaseline (x, n);
}

int voicekernels::addWhileBelowOne (double* phases, const double* steps, int count, int times) noexcept
{
    return avx2InUse.load (std::memory_order_relaxed) ? addWhileBelowOneAvx2 (phases, steps, count, times)
                                                      : addWhileBelowOneBaseline (phases, steps, count, times);
}
