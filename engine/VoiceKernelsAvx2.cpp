// The voice kernels four doubles at a time, for processors with AVX2 (this
// file alone is compiled for AVX2; see VoiceKernels.h). Only called when the
// processor has it.

#define VOICE_KERNELS_IMPLEMENTATION 1
#include "VoiceKernels.h"

namespace
{
    /** The value of each of four steps' host samples j, from a row per host sample. */
    template <bool oneSample>
    inline __m256d lanesOf (const double* row, const int (&j)[4]) noexcept
    {
        if (oneSample)
            return _mm256_set1_pd (row[j[0]]);
        return _mm256_setr_pd (row[j[0]], row[j[1]], row[j[2]], row[j[3]]);
    }

    /** Four steps from s; j holds each step's host sample (all the same one with oneSample). */
    template <bool oneSample>
    inline void readFour (const voicekernels::TableRun& in, int s, const int (&j)[4], double* out) noexcept
    {
        constexpr double limit = 1073741824.0;
        const __m256d scale = lanesOf<oneSample> (in.modulationScale, j);
        __m256d scaled = _mm256_mul_pd (_mm256_add_pd (_mm256_loadu_pd (in.phase + s), _mm256_mul_pd (_mm256_loadu_pd (in.modulation + s), scale)),
                                        _mm256_set1_pd (2048.0));
        scaled = _mm256_max_pd (scaled, _mm256_set1_pd (-limit));   // no number reads as -limit
        scaled = _mm256_min_pd (scaled, _mm256_set1_pd (limit));

        const __m256d below = _mm256_floor_pd (scaled);
        const __m128 a = _mm256_cvtpd_ps (_mm256_sub_pd (scaled, below));
        const __m128i i = _mm_and_si128 (_mm256_cvttpd_epi32 (below), _mm_set1_epi32 (2047));

        alignas (16) int32_t index[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (index), i);
        const auto read = [&] (const int32_t* rows) noexcept
        {
            // Each lane's two neighbouring samples with one load, then sorted into firsts and seconds.
            const float* row[4] { in.table + rows[j[0]], nullptr, nullptr, nullptr };
            for (int lane = 1; lane < 4; ++lane)
                row[lane] = oneSample ? row[0] : in.table + rows[j[lane]];
            const auto pair = [&] (int lane) { return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (row[lane] + index[lane]))); };
            const __m128 p01 = _mm_unpacklo_ps (pair (0), pair (1));   // s0[0] s0[1] s1[0] s1[1]
            const __m128 p23 = _mm_unpacklo_ps (pair (2), pair (3));
            const __m128 s0 = _mm_movelh_ps (p01, p23);
            const __m128 s1 = _mm_movehl_ps (p23, p01);
            return _mm_add_ps (s0, _mm_mul_ps (a, _mm_sub_ps (s1, s0)));
        };
        const __m128 r0 = read (in.row0), r1 = read (in.row1);
        const __m128 fraction = oneSample ? _mm_set1_ps (in.fraction[j[0]])
                                          : _mm_setr_ps (in.fraction[j[0]], in.fraction[j[1]], in.fraction[j[2]], in.fraction[j[3]]);
        const __m128 r = _mm_add_ps (r0, _mm_mul_ps (fraction, _mm_sub_ps (r1, r0)));
        const __m256d gain = lanesOf<oneSample> (in.gain, j);
        _mm256_storeu_pd (out + s, _mm256_mul_pd (_mm256_cvtps_pd (r), gain));
    }
}

void voicekernels::readTableAvx2 (const TableRun& in, double* out) noexcept
{
    const int steps = in.samples * in.factor;
    const int shift = in.factor == 4 ? 2 : in.factor == 2 ? 1 : 0;
    int s = 0;
    for (; s + 4 <= steps; s += 4)
    {
        const int j[4] { s >> shift, (s + 1) >> shift, (s + 2) >> shift, (s + 3) >> shift };
        if (in.factor == 4)
            readFour<true> (in, s, j, out);   // four steps of one host sample
        else
            readFour<false> (in, s, j, out);
    }

    for (; s < steps; ++s)
        out[s] = readStep (in, s, s >> shift);
}

void voicekernels::exp2Avx2 (const double* x, double* y, int n) noexcept
{
    using namespace exp2terms;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m256d v = _mm256_max_pd (_mm256_loadu_pd (x + i), _mm256_set1_pd (-limit));   // no number as -limit
        v = _mm256_min_pd (v, _mm256_set1_pd (limit));
        const __m256d shifted = _mm256_add_pd (v, _mm256_set1_pd (shifter));
        const __m256d f = _mm256_sub_pd (v, _mm256_sub_pd (shifted, _mm256_set1_pd (shifter)));
        __m256d p = _mm256_set1_pd (c[13]);
        for (int k = 12; k >= 0; --k)
            p = _mm256_add_pd (_mm256_mul_pd (p, f), _mm256_set1_pd (c[k]));
        const __m256i whole = _mm256_sub_epi64 (_mm256_castpd_si256 (shifted), _mm256_castpd_si256 (_mm256_set1_pd (shifter)));
        _mm256_storeu_pd (y + i, _mm256_castsi256_pd (_mm256_add_epi64 (_mm256_castpd_si256 (p), _mm256_slli_epi64 (whole, 52))));
    }
    for (; i < n; ++i)
        y[i] = exp2At (x[i]);
}
