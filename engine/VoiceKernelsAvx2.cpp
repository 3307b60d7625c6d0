// The voice kernels four doubles at a time, for processors with AVX2 (this
// file alone is compiled for AVX2; see VoiceKernels.h). Only called when the
// processor has it.

#define VOICE_KERNELS_IMPLEMENTATION 1
#include "VoiceKernels.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
    /** The value of each of four steps' host samples, from a row per host
        sample: the four steps of one host sample (factor 4), two steps each
        of two (factor 2), or one step each of four (factor 1), from j0. */
    template <int factor>
    inline __m256d lanesOf (const double* row, int j0) noexcept
    {
        if (factor == 4)
            return _mm256_set1_pd (row[j0]);
        if (factor == 2)
            return _mm256_permute4x64_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (row + j0)), 0x50);
        return _mm256_loadu_pd (row + j0);
    }

    template <int factor>
    inline __m128 lanesOf (const float* row, int j0) noexcept
    {
        if (factor == 4)
            return _mm_set1_ps (row[j0]);
        if (factor == 2)
            return _mm_setr_ps (row[j0], row[j0], row[j0 + 1], row[j0 + 1]);
        return _mm_loadu_ps (row + j0);
    }

    /** Whether all n values are the first one. */
    inline bool allSame (const int32_t* x, int n) noexcept
    {
        const __m256i first = _mm256_set1_epi32 (x[0]);
        __m256i differ = _mm256_setzero_si256();
        int i = 0;
        for (; i + 8 <= n; i += 8)
            differ = _mm256_or_si256 (differ, _mm256_xor_si256 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (x + i)), first));
        bool same = _mm256_testz_si256 (differ, differ) != 0;
        for (; i < n; ++i)
            same = same && x[i] == x[0];
        return same;
    }

    /** Four steps from s, whose first host sample is j0; with stillRows, the
        rows are the same for every host sample of the run; with rowsHold, so
        is the fraction, and the first entries give both; with oneRow, the two
        rows are one (see readOneRowAt). The rows of a run whose rows are still
        or hold, and the fraction of one whose rows hold, come worked out once
        in `held`. */
    struct HeldRows
    {
        const float* row0;
        const float* row1;
        __m128 fraction;
    };

    template <int factor, bool stillRows, bool rowsHold = false, bool oneRow = false>
    inline void readFour (const voicekernels::TableRun& in, const HeldRows& held, int s, int j0, double* out) noexcept
    {
        constexpr bool oneSample = factor == 4 || stillRows || rowsHold;
        const int j[4] { j0, j0 + (factor == 1 ? 1 : 0), j0 + (factor == 4 ? 0 : factor == 2 ? 1 : 2), j0 + (factor == 4 ? 0 : factor == 2 ? 1 : 3) };
        constexpr double limit = 1073741824.0;
        const __m256d scale = lanesOf<factor> (in.modulationScale, j0);
        __m256d scaled = _mm256_mul_pd (_mm256_add_pd (_mm256_loadu_pd (in.phase + s), _mm256_mul_pd (_mm256_loadu_pd (in.modulation + s), scale)),
                                        _mm256_set1_pd (2048.0));
        scaled = _mm256_max_pd (scaled, _mm256_set1_pd (-limit));   // no number reads as -limit
        scaled = _mm256_min_pd (scaled, _mm256_set1_pd (limit));

        const __m256d below = _mm256_floor_pd (scaled);
        const __m128 a = _mm256_cvtpd_ps (_mm256_sub_pd (scaled, below));
        const __m128i i = _mm_and_si128 (_mm256_cvttpd_epi32 (below), _mm_set1_epi32 (2047));

        alignas (16) int32_t index[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (index), i);
        const auto readFirstRow = [&]() noexcept
        {
            // Each lane's two neighbouring samples with one load, then sorted into firsts and seconds.
            const float* row[4] { stillRows || rowsHold ? held.row0 : in.table + in.row0[j[0]], nullptr, nullptr, nullptr };
            for (int lane = 1; lane < 4; ++lane)
                row[lane] = oneSample ? row[0] : in.table + in.row0[j[lane]];
            const auto pair = [&] (int lane) { return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (row[lane] + index[lane]))); };
            const __m128 p01 = _mm_unpacklo_ps (pair (0), pair (1));   // s0[0] s0[1] s1[0] s1[1]
            const __m128 p23 = _mm_unpacklo_ps (pair (2), pair (3));
            const __m128 s0 = _mm_movelh_ps (p01, p23);
            const __m128 s1 = _mm_movehl_ps (p23, p01);
            return _mm_add_ps (s0, _mm_mul_ps (a, _mm_sub_ps (s1, s0)));
        };
        const __m128 fraction = rowsHold ? held.fraction : lanesOf<factor> (in.fraction, j0);
        __m128 r;
        if (oneRow)
        {
            r = _mm_add_ps (readFirstRow(), _mm_mul_ps (fraction, _mm_setzero_ps()));
        }
        else
        {
            // Both rows at once: each lane's pair of samples from either row
            // broadcast into place (loads, no shuffles) and blended into two
            // vectors (lanes 0 and 1, lanes 2 and 3; the first row's pairs
            // in the lower half, the second's in the upper), which two
            // shuffles sort into firsts and seconds.
            const float* rows0[4] { stillRows || rowsHold ? held.row0 : in.table + in.row0[j[0]], nullptr, nullptr, nullptr };
            const float* rows1[4] { stillRows || rowsHold ? held.row1 : in.table + in.row1[j[0]], nullptr, nullptr, nullptr };
            for (int lane = 1; lane < 4; ++lane)
            {
                rows0[lane] = oneSample ? rows0[0] : in.table + in.row0[j[lane]];
                rows1[lane] = oneSample ? rows1[0] : in.table + in.row1[j[lane]];
            }
            const auto pair = [&] (const float* const* rows, int lane)
            {
                return _mm256_broadcast_sd (reinterpret_cast<const double*> (rows[lane] + index[lane]));
            };
            const auto lanes = [&] (int first)
            {
                return _mm256_castpd_ps (_mm256_blend_pd (_mm256_blend_pd (pair (rows0, first), pair (rows0, first + 1), 0x2),
                                                          _mm256_blend_pd (pair (rows1, first), pair (rows1, first + 1), 0x8), 0xc));
            };
            const __m256 lanes01 = lanes (0), lanes23 = lanes (2);
            const __m256 s0 = _mm256_shuffle_ps (lanes01, lanes23, _MM_SHUFFLE (2, 0, 2, 0));
            const __m256 s1 = _mm256_shuffle_ps (lanes01, lanes23, _MM_SHUFFLE (3, 1, 3, 1));
            const __m256 both = _mm256_add_ps (s0, _mm256_mul_ps (_mm256_set_m128 (a, a), _mm256_sub_ps (s1, s0)));
            const __m128 r0 = _mm256_castps256_ps128 (both);
            r = _mm_add_ps (r0, _mm_mul_ps (fraction, _mm_sub_ps (_mm256_extractf128_ps (both, 1), r0)));
        }
        const __m256d gain = lanesOf<factor> (in.gain, j0);
        _mm256_storeu_pd (out + s, _mm256_mul_pd (_mm256_cvtps_pd (r), gain));
    }
}

void voicekernels::readTableAvx2 (const TableRun& in, double* out) noexcept
{
    const int steps = in.samples * in.factor;
    const int shift = in.factor == 4 ? 2 : in.factor == 2 ? 1 : 0;
    int s = 0;
    // Where the frame position and band-limited level hold through the run
    // (as they mostly do), every step reads the same two rows: the first
    // entries, where the run says so, else found by looking. A position on a
    // frame (a table of one frame, say) reads one row.
    const bool oneRow = in.samples > 0 && heldRowsAreOne (in.rowsHold, in.row0, in.row1, in.fraction);
    const bool stillRows = in.factor != 4 && in.samples > 0 && ! in.rowsHold
                        && allSame (in.row0, in.samples) && allSame (in.row1, in.samples);
    const HeldRows held { in.samples > 0 ? in.table + in.row0[0] : in.table, in.samples > 0 ? in.table + in.row1[0] : in.table,
                          _mm_set1_ps (in.samples > 0 ? in.fraction[0] : 0.0f) };
    if (oneRow && in.factor == 4)
        for (; s + 4 <= steps; s += 4)
            readFour<4, true, true, true> (in, held, s, s >> 2, out);
    else if (oneRow && in.factor == 2)
        for (; s + 4 <= steps; s += 4)
            readFour<2, true, true, true> (in, held, s, s >> 1, out);
    else if (oneRow)
        for (; s + 4 <= steps; s += 4)
            readFour<1, true, true, true> (in, held, s, s, out);
    else if (in.rowsHold && in.factor == 4)
        for (; s + 4 <= steps; s += 4)
            readFour<4, true, true> (in, held, s, s >> 2, out);
    else if (in.rowsHold && in.factor == 2)
        for (; s + 4 <= steps; s += 4)
            readFour<2, true, true> (in, held, s, s >> 1, out);
    else if (in.rowsHold)
        for (; s + 4 <= steps; s += 4)
            readFour<1, true, true> (in, held, s, s, out);
    else if (in.factor == 4)
        for (; s + 4 <= steps; s += 4)
            readFour<4, false> (in, held, s, s >> 2, out);
    else if (in.factor == 2 && stillRows)
        for (; s + 4 <= steps; s += 4)
            readFour<2, true> (in, held, s, s >> 1, out);
    else if (in.factor == 2)
        for (; s + 4 <= steps; s += 4)
            readFour<2, false> (in, held, s, s >> 1, out);
    else if (stillRows)
        for (; s + 4 <= steps; s += 4)
            readFour<1, true> (in, held, s, s, out);
    else
        for (; s + 4 <= steps; s += 4)
            readFour<1, false> (in, held, s, s, out);

    for (; s < steps; ++s)
        out[s] = readStep (in, s, s >> shift);
}

namespace
{
    /** Rows of four doubles turned into columns: out[k][v] = in[v][k]. */
    inline void transpose (const __m256d (&in)[4], __m256d (&out)[4]) noexcept
    {
        const __m256d t0 = _mm256_unpacklo_pd (in[0], in[1]), t1 = _mm256_unpackhi_pd (in[0], in[1]);
        const __m256d t2 = _mm256_unpacklo_pd (in[2], in[3]), t3 = _mm256_unpackhi_pd (in[2], in[3]);
        out[0] = _mm256_permute2f128_pd (t0, t2, 0x20);
        out[1] = _mm256_permute2f128_pd (t1, t3, 0x20);
        out[2] = _mm256_permute2f128_pd (t0, t2, 0x31);
        out[3] = _mm256_permute2f128_pd (t1, t3, 0x31);
    }
}

namespace
{
    /** The first `together` steps of every lane, four lanes to a vector and
        the vectors side by side: each vector's additions wait for its last,
        and the others' fill that wait. A lane past the count repeats the
        first one, writing the same phases into its row. */
    template <int vectors>
    void stepLanesTogether (voicekernels::PhaseLanes& l, int together) noexcept
    {
        constexpr int lanes = 4 * vectors;
        constexpr auto laneCount = (size_t) lanes, vectorCount = (size_t) vectors;
        const double* increment[laneCount];
        double* phases[laneCount];
        double start[laneCount];
        for (int lane = 0; lane < lanes; ++lane)
        {
            const int from = lane < l.count ? lane : 0;
            increment[lane] = l.increment[from];
            phases[lane] = l.phases[from];
            start[lane] = l.phase[from];
        }

        // Only the step of each lane's last wrap is kept as the steps go; its
        // phase after and increment are read back from the rows at the end.
        const __m256d one = _mm256_set1_pd (1.0);
        __m256d p[vectorCount], lastWrap[vectorCount], wrapped[vectorCount];
        for (int v = 0; v < vectors; ++v)
        {
            p[v] = _mm256_loadu_pd (start + 4 * v);
            lastWrap[v] = _mm256_set1_pd (-1.0);
            wrapped[v] = _mm256_setzero_pd();
        }

        for (int s = 0; s < together; s += 4)
        {
            // A vector at a time, its four steps after one another; the
            // vectors' additions do not wait on each other, and overlap.
            for (int v = 0; v < vectors; ++v)
            {
                // Each step's increments, a lane in each double.
                __m256d steps[4];
                const double* const* in = increment + 4 * v;
                if (l.factor == 4)
                {
                    const int j = s >> 2;
                    steps[0] = steps[1] = steps[2] = steps[3] = _mm256_setr_pd (in[0][j], in[1][j], in[2][j], in[3][j]);
                }
                else if (l.factor == 2)
                {
                    const int j = s >> 1;
                    steps[0] = steps[1] = _mm256_setr_pd (in[0][j], in[1][j], in[2][j], in[3][j]);
                    steps[2] = steps[3] = _mm256_setr_pd (in[0][j + 1], in[1][j + 1], in[2][j + 1], in[3][j + 1]);
                }
                else
                {
                    const __m256d rows[4] { _mm256_loadu_pd (in[0] + s), _mm256_loadu_pd (in[1] + s),
                                            _mm256_loadu_pd (in[2] + s), _mm256_loadu_pd (in[3] + s) };
                    transpose (rows, steps);
                }

                // The wrap without a branch: taking away 0 leaves a phase as it is.
                __m256d before[4];
                for (int k = 0; k < 4; ++k)
                {
                    before[k] = p[v];
                    const __m256d next = _mm256_add_pd (p[v], steps[k]);
                    wrapped[v] = _mm256_cmp_pd (next, one, _CMP_GE_OQ);
                    p[v] = _mm256_sub_pd (next, _mm256_and_pd (wrapped[v], one));
                    lastWrap[v] = _mm256_blendv_pd (lastWrap[v], _mm256_set1_pd ((double) (s + k)), wrapped[v]);
                }

                __m256d byLane[4];
                transpose (before, byLane);
                for (int lane = 0; lane < 4; ++lane)
                    _mm256_storeu_pd (phases[4 * v + lane] + s, byLane[lane]);
            }
        }

        double last[laneCount];
        for (int v = 0; v < vectors; ++v)
        {
            _mm256_storeu_pd (start + 4 * v, p[v]);
            _mm256_storeu_pd (last + 4 * v, lastWrap[v]);
        }
        const int shift = l.factor == 4 ? 2 : l.factor - 1;
        for (int lane = 0; lane < l.count; ++lane)
        {
            l.phase[lane] = start[lane];
            l.wrappedLast[lane] = (_mm256_movemask_pd (wrapped[lane / 4]) >> (lane % 4) & 1) != 0;
            if (last[lane] >= 0.0)
            {
                const int s = (int) last[lane];
                l.phaseAfterWrap[lane] = s + 1 < together ? phases[lane][s + 1] : start[lane];
                l.incrementAtWrap[lane] = increment[lane][s >> shift];
            }
        }
    }
}

void voicekernels::stepPhasesAvx2 (PhaseLanes& l) noexcept
{
    // The steps that all lanes take, four at a time; then each lane alone to its end.
    int shortest = l.count > 0 ? l.steps[0] : 0;
    for (int lane = 1; lane < l.count; ++lane)
        shortest = std::min (shortest, l.steps[lane]);
    const int together = l.count > 1 ? shortest & ~3 : 0;

    static_assert (PhaseLanes::maxLanes == 16);
    if (together > 0 && l.count > 12)
        stepLanesTogether<4> (l, together);
    else if (together > 0 && l.count > 8)
        stepLanesTogether<3> (l, together);
    else if (together > 0 && l.count > 4)
        stepLanesTogether<2> (l, together);
    else if (together > 0)
        stepLanesTogether<1> (l, together);

    for (int lane = 0; lane < l.count; ++lane)
        stepLane (l, lane, together);
}

int voicekernels::addWhileBelowOneAvx2 (double* phases, const double* steps, int count, int times) noexcept
{
    // Rows of four, as few as hold them (the more rows, the more additions
    // overlap); a phase not in use stands at 0 and takes no step.
    if (count > maxPhasesBelowOne)
        return addWhileBelowOneBaseline (phases, steps, count, times);
    const auto run = [&] (auto rowCount) noexcept
    {
        constexpr size_t rows = decltype (rowCount)::value;
        double p[4 * rows] {}, c[4 * rows] {};
        std::copy (phases, phases + count, p);
        std::copy (steps, steps + count, c);

        const __m256d one = _mm256_set1_pd (1.0);
        __m256d step[rows], phase[rows];
        for (size_t r = 0; r < rows; ++r)
        {
            step[r] = _mm256_loadu_pd (c + 4 * r);
            phase[r] = _mm256_loadu_pd (p + 4 * r);
        }
        int t = 0;
        for (; t < times; ++t)
        {
            __m256d next[rows];
            __m256d below = _mm256_castsi256_pd (_mm256_set1_epi32 (-1));
            for (size_t r = 0; r < rows; ++r)
            {
                next[r] = _mm256_add_pd (phase[r], step[r]);
                below = _mm256_and_pd (below, _mm256_cmp_pd (next[r], one, _CMP_LT_OQ));
            }
            if (_mm256_movemask_pd (below) != 15)
                break;
            for (size_t r = 0; r < rows; ++r)
                phase[r] = next[r];
        }

        for (size_t r = 0; r < rows; ++r)
            _mm256_storeu_pd (p + 4 * r, phase[r]);
        std::copy (p, p + count, phases);
        return t;
    };
    if (count <= 8)
        return run (std::integral_constant<size_t, 2>());
    if (count <= 16)
        return run (std::integral_constant<size_t, 4>());
    return run (std::integral_constant<size_t, 8>());
}

bool voicekernels::allWithinUnitAvx2 (const double* x, int n) noexcept
{
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd (1.0);
    __m256d all = _mm256_castsi256_pd (_mm256_set1_epi32 (-1));
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m256d v = _mm256_loadu_pd (x + i);
        all = _mm256_and_pd (all, _mm256_and_pd (_mm256_cmp_pd (v, zero, _CMP_GE_OQ), _mm256_cmp_pd (v, one, _CMP_LT_OQ)));
    }
    bool within = _mm256_movemask_pd (all) == 15;
    for (; i < n; ++i)
        within = within && x[i] >= 0.0 && x[i] < 1.0;
    return within;
}

void voicekernels::frameRowsAvx2 (const FrameRowsRun& in, int32_t* row0, int32_t* row1, float* fraction) noexcept
{
    // Eight positions at a time, as frameRowsAt takes one: the truncation
    // gives what the one-value conversion gives, also for no number.
    const __m256 last = _mm256_set1_ps ((float) in.lastFrame);
    const __m256i lastFrame = _mm256_set1_epi32 (in.lastFrame), frameStride = _mm256_set1_epi32 (in.frameStride);
    const __m256i levelStride = _mm256_set1_epi32 (in.levelStride), oneLevel = _mm256_set1_epi32 (in.level * in.levelStride);
    int i = 0;
    for (; i + 8 <= in.samples; i += 8)
    {
        const __m256 fp = _mm256_mul_ps (_mm256_loadu_ps (in.position + i), last);
        const __m256i f0 = _mm256_min_epi32 (_mm256_max_epi32 (_mm256_cvttps_epi32 (fp), _mm256_setzero_si256()), lastFrame);
        const __m256 along = _mm256_sub_ps (fp, _mm256_cvtepi32_ps (f0));
        const __m256i onFrame = _mm256_or_si256 (_mm256_cmpeq_epi32 (f0, lastFrame),
                                                 _mm256_castps_si256 (_mm256_cmp_ps (along, _mm256_setzero_ps(), _CMP_EQ_OQ)));
        const __m256i levelOffset = in.levels != nullptr
                                      ? _mm256_mullo_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (in.levels + i)), levelStride)
                                      : oneLevel;
        const __m256i first = _mm256_add_epi32 (_mm256_mullo_epi32 (f0, frameStride), levelOffset);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (row0 + i), first);
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (row1 + i), _mm256_add_epi32 (first, _mm256_andnot_si256 (onFrame, frameStride)));
        _mm256_storeu_ps (fraction + i, _mm256_andnot_ps (_mm256_castsi256_ps (onFrame), along));
    }
    frameRowsFrom (in, i, row0, row1, fraction);
}

bool voicekernels::anyNonZeroAvx2 (const float* x, int n) noexcept
{
    __m256 any = _mm256_setzero_ps();
    int i = 0;
    for (; i + 8 <= n; i += 8)
        any = _mm256_or_ps (any, _mm256_cmp_ps (_mm256_loadu_ps (x + i), _mm256_setzero_ps(), _CMP_NEQ_UQ));
    bool found = _mm256_movemask_ps (any) != 0;
    for (; i < n; ++i)
        found = found || x[i] != 0.0f;
    return found;
}

void voicekernels::semitoneFactorsAvx2 (const float* x, double* y, int n) noexcept
{
    using namespace exp2terms;

    // Twelve vectors at a time: each polynomial is a chain of dependent
    // steps, and it takes about that many independent chains to keep the
    // multipliers and adders busy rather than waiting (eight and sixteen
    // measured slower).
    const auto reduce = [] (const float* at, __m256d& shifted) noexcept
    {
        // As octavesOf: held to a million (no number as minus a million), then a twelfth.
        __m256d s = _mm256_cvtps_pd (_mm_loadu_ps (at));
        s = _mm256_min_pd (_mm256_max_pd (s, _mm256_set1_pd (-semitonesLimit)), _mm256_set1_pd (semitonesLimit));
        const __m256d q = _mm256_mul_pd (s, _mm256_set1_pd (twelfth));
        const __m256d remainder = _mm256_sub_pd (_mm256_sub_pd (s, _mm256_mul_pd (_mm256_set1_pd (8.0), q)),
                                                 _mm256_mul_pd (_mm256_set1_pd (4.0), q));
        const __m256d octaves = _mm256_add_pd (q, _mm256_mul_pd (remainder, _mm256_set1_pd (twelfth)));

        __m256d v = _mm256_max_pd (octaves, _mm256_set1_pd (-limit));   // no number as -limit
        v = _mm256_min_pd (v, _mm256_set1_pd (limit));
        shifted = _mm256_add_pd (v, _mm256_set1_pd (shifter));
        return _mm256_sub_pd (v, _mm256_sub_pd (shifted, _mm256_set1_pd (shifter)));
    };
    const auto store = [] (double* at, __m256d p, __m256d shifted) noexcept
    {
        const __m256i whole = _mm256_sub_epi64 (_mm256_castpd_si256 (shifted), _mm256_castpd_si256 (_mm256_set1_pd (shifter)));
        _mm256_storeu_pd (at, _mm256_castsi256_pd (_mm256_add_epi64 (_mm256_castpd_si256 (p), _mm256_slli_epi64 (whole, 52))));
    };

    int i = 0;
    constexpr int chains = 12;
    for (; i + 4 * chains <= n; i += 4 * chains)
    {
        __m256d shifted[chains], f[chains], p[chains];
        for (int q = 0; q < chains; ++q)
        {
            f[q] = reduce (x + i + 4 * q, shifted[q]);
            p[q] = _mm256_set1_pd (c[13]);
        }
        for (int k = 12; k >= 0; --k)
            for (int q = 0; q < chains; ++q)
                p[q] = _mm256_add_pd (_mm256_mul_pd (p[q], f[q]), _mm256_set1_pd (c[k]));
        for (int q = 0; q < chains; ++q)
            store (y + i + 4 * q, p[q], shifted[q]);
    }
    for (; i + 4 <= n; i += 4)
    {
        __m256d shifted;
        const __m256d f = reduce (x + i, shifted);
        __m256d p = _mm256_set1_pd (c[13]);
        for (int k = 12; k >= 0; --k)
            p = _mm256_add_pd (_mm256_mul_pd (p, f), _mm256_set1_pd (c[k]));
        store (y + i, p, shifted);
    }
    for (; i < n; ++i)
        y[i] = exp2At (octavesOf (x[i]));
}

// The C library's single-precision sine on a processor with AVX2 and fused
// multiply-adds, four at a time: the same reduction by the nearest multiple
// of pi/2 and the same polynomials, step by step, so that every value has
// the library's bits. (Its tables hold the odd polynomial's terms negated for
// the second half-turn, and the even one takes a sign of +-1 there: either
// way the result is exactly the one of the first half-turn negated.) Values
// beyond 120 in size, and no number, take the library's slower reduction.
__attribute__ ((target ("avx2,fma")))
void voicekernels::sinesAvx2 (const float* x, float* y, int n) noexcept
{
    const __m256d twoOverPiScaled = _mm256_set1_pd (0x1.45f306dc9c883p+23);   // 2^24 * 2 / pi
    const __m256d halfPi = _mm256_set1_pd (0x1.921fb54442d18p+0);
    const __m256d c0 = _mm256_set1_pd (0x1p+0), c1 = _mm256_set1_pd (-0x1.ffffffd0c621cp-2),
                  c2 = _mm256_set1_pd (0x1.55553e1068f19p-5), c3 = _mm256_set1_pd (-0x1.6c087e89a359dp-10),
                  c4 = _mm256_set1_pd (0x1.99343027bf8c3p-16);
    const __m256d s1 = _mm256_set1_pd (-0x1.555545995a603p-3), s2 = _mm256_set1_pd (0x1.1107605230bc4p-7),
                  s3 = _mm256_set1_pd (-0x1.994eb3774cf24p-13);

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 in = _mm_loadu_ps (x + i);
        const __m128i top = _mm_and_si128 (_mm_srli_epi32 (_mm_castps_si128 (in), 20), _mm_set1_epi32 (0x7ff));
        if (_mm_movemask_ps (_mm_castsi128_ps (_mm_cmpgt_epi32 (top, _mm_set1_epi32 (0x42e)))) != 0)
        {
            for (int k = i; k < i + 4; ++k)
                y[k] = std::sin (x[k]);
            continue;
        }

        // The nearest quarter-turn q and the rest r = v - q pi/2 (below
        // about 0.75 in size, q is 0 and r is v).
        const __m256d v = _mm256_cvtps_pd (in);
        const __m128i q = _mm_srai_epi32 (_mm_add_epi32 (_mm256_cvttpd_epi32 (_mm256_mul_pd (v, twoOverPiScaled)),
                                                         _mm_set1_epi32 (0x800000)), 24);
        const __m256d r = _mm256_fnmadd_pd (_mm256_cvtepi32_pd (q), halfPi, v);
        const __m256d r2 = _mm256_mul_pd (r, r);

        // The sine's polynomial for even q, the cosine's for odd.
        const __m256d r3 = _mm256_mul_pd (r2, r), r5 = _mm256_mul_pd (r3, r2);
        const __m256d sine = _mm256_fmadd_pd (_mm256_fmadd_pd (r2, s3, s2), r5, _mm256_fmadd_pd (r3, s1, r));
        const __m256d r4 = _mm256_mul_pd (r2, r2), r6 = _mm256_mul_pd (r2, r4);
        const __m256d cosine = _mm256_fmadd_pd (_mm256_fmadd_pd (r2, c4, c3), r6,
                                                _mm256_fmadd_pd (r4, c2, _mm256_fmadd_pd (r2, c1, c0)));

        const __m256i quarter = _mm256_cvtepi32_epi64 (q);
        const __m256d odd = _mm256_castsi256_pd (_mm256_slli_epi64 (quarter, 63));
        const __m256d secondHalf = _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_srli_epi64 (quarter, 1), 63));
        const __m256d value = _mm256_xor_pd (_mm256_blendv_pd (sine, cosine, odd), secondHalf);

        // Below about 2^-12 in size the sine is the value itself.
        const __m128 tiny = _mm_castsi128_ps (_mm_cmplt_epi32 (top, _mm_set1_epi32 (0x397)));
        _mm_storeu_ps (y + i, _mm_blendv_ps (_mm256_cvtpd_ps (value), in, tiny));
    }
    for (; i < n; ++i)
        y[i] = std::sin (x[i]);
}

// The C library's single-precision common logarithm on a processor with AVX2
// and fused multiply-adds, four at a time: the value split into a power of
// two and a mantissa from 0.5 to 2, whose natural logarithm comes from the
// library's table of 16 subintervals and its polynomial, step by step; then
// the same float steps to base 10. Zero, negatives, subnormals, the
// infinities and no number take the library itself.
__attribute__ ((target ("avx2,fma")))
void voicekernels::log10sAvx2 (const float* x, float* y, int n) noexcept
{
    // Per subinterval: 1 / c and ln c, for its centre c.
    alignas (32) static constexpr double invc[16] {
        0x1.661ec79f8f3bep+0, 0x1.571ed4aaf883dp+0, 0x1.49539f0f010bp+0, 0x1.3c995b0b80385p+0,
        0x1.30d190c8864a5p+0, 0x1.25e227b0b8eap+0, 0x1.1bb4a4a1a343fp+0, 0x1.12358f08ae5bap+0,
        0x1.0953f419900a7p+0, 0x1p+0, 0x1.e608cfd9a47acp-1, 0x1.ca4b31f026aap-1,
        0x1.b2036576afce6p-1, 0x1.9c2d163a1aa2dp-1, 0x1.886e6037841edp-1, 0x1.767dcf5534862p-1 };
    alignas (32) static constexpr double logc[16] {
        -0x1.57bf7808caadep-2, -0x1.2bef0a7c06ddbp-2, -0x1.01eae7f513a67p-2, -0x1.b31d8a68224e9p-3,
        -0x1.6574f0ac07758p-3, -0x1.1aa2bc79c81p-3, -0x1.a4e76ce8c0e5ep-4, -0x1.1973c5a611cccp-4,
        -0x1.252f438e10c1ep-5, 0x0p+0, 0x1.aa5aa5df25984p-5, 0x1.c5e53aa362eb4p-4,
        0x1.526e57720db08p-3, 0x1.bc2860d22477p-3, 0x1.1058bc8a07ee1p-2, 0x1.4043057b6ee09p-2 };
    const __m256d ln2 = _mm256_set1_pd (0x1.62e42fefa39efp-1), minusOne = _mm256_set1_pd (-1.0);
    const __m256d a0 = _mm256_set1_pd (-0x1.00ea348b88334p-2), a1 = _mm256_set1_pd (0x1.5575b0be00b6ap-2),
                  a2 = _mm256_set1_pd (-0x1.ffffef20a4123p-2);
    const __m128 log10Of2High = _mm_castsi128_ps (_mm_set1_epi32 (0x3e9a2080)),
                 log10Of2Low = _mm_castsi128_ps (_mm_set1_epi32 (0x355427db)),
                 log10OfE = _mm_castsi128_ps (_mm_set1_epi32 (0x3ede5bd9));

    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        const __m128 in = _mm_loadu_ps (x + i);
        const __m128i bits = _mm_castps_si128 (in);
        const __m128i normal = _mm_andnot_si128 (_mm_cmpgt_epi32 (bits, _mm_set1_epi32 (0x7f7fffff)),
                                                 _mm_cmpgt_epi32 (bits, _mm_set1_epi32 (0x7fffff)));
        if (_mm_movemask_ps (_mm_castsi128_ps (normal)) != 0xf)
        {
            for (int k = i; k < i + 4; ++k)
                y[k] = std::log10 (x[k]);
            continue;
        }

        // x = 2^e m, with m from 0.5 to 2 (below 1 for a negative e, which then counts one more).
        __m128i e = _mm_sub_epi32 (_mm_srli_epi32 (bits, 23), _mm_set1_epi32 (127));
        const __m128i below = _mm_srli_epi32 (e, 31);
        e = _mm_add_epi32 (e, below);
        const __m128i m = _mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x7fffff)),
                                        _mm_slli_epi32 (_mm_sub_epi32 (_mm_set1_epi32 (0x7f), below), 23));

        // ln m: m = 2^k z, z near the centre c of its subinterval; ln m = k ln 2 + ln c + ln (z / c).
        const __m128i shifted = _mm_sub_epi32 (m, _mm_set1_epi32 (0x3f330000));
        const __m128i sub = _mm_and_si128 (_mm_srli_epi32 (shifted, 19), _mm_set1_epi32 (15));
        const __m128i k = _mm_srai_epi32 (shifted, 23);
        const __m128i z = _mm_sub_epi32 (m, _mm_and_si128 (shifted, _mm_set1_epi32 ((int) 0xff800000u)));
        const __m256d r = _mm256_fmadd_pd (_mm256_cvtps_pd (_mm_castsi128_ps (z)), _mm256_i32gather_pd (invc, sub, 8), minusOne);
        const __m256d y0 = _mm256_fmadd_pd (_mm256_cvtepi32_pd (k), ln2, _mm256_i32gather_pd (logc, sub, 8));
        const __m256d r2 = _mm256_mul_pd (r, r);
        const __m256d p = _mm256_fmadd_pd (r2, a0, _mm256_fmadd_pd (r, a1, a2));
        __m128 lnm = _mm256_cvtpd_ps (_mm256_fmadd_pd (r2, p, _mm256_add_pd (r, y0)));
        lnm = _mm_andnot_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (m, _mm_set1_epi32 (0x3f800000))), lnm);   // ln 1 is 0

        // To base 10, in floats: ln m log10 e, then e log10 2 in two parts.
        const __m128 whole = _mm_cvtepi32_ps (e);
        const __m128 value = _mm_add_ps (_mm_add_ps (_mm_mul_ps (lnm, log10OfE), _mm_mul_ps (whole, log10Of2Low)),
                                         _mm_mul_ps (whole, log10Of2High));
        _mm_storeu_ps (y + i, value);
    }
    for (; i < n; ++i)
        y[i] = std::log10 (x[i]);
}
