/*
 * Follows a host's transport from buffer to buffer, keeping its own musical position so it can
 * tell whether each buffer continues the last one, moved, or changed tempo, and where a loop
 * wraps. When the host's sample time and position fall on a grid built from exact integer tempo
 * units, the clock locks to sample counts on that grid, with position -40 beats at grid sample 0.
 * Otherwise it keeps a free anchor, tempo and accumulated loop offset, and sums them exactly in
 * wide integers before a single rounding in roundedOnce. Clock::buffer first advances through
 * whatever samples of the previous buffer are still pending, then classifies the new buffer and
 * re-anchors unless it continued. Between buffers, samplesUntilWrap and advance step through
 * samples in pieces that end at the loop end, and positionAt gives any sample's position.
 */
#include "HostFollowingClock.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    using u128 = dv::logicgrid::uint128;
    using s128 = dv::logicgrid::int128;

    // Results are clamped to plus or minus 2^62 instead of the full int64 range, and huge beat
    // positions saturate to these same bounds.
    constexpr int64_t saturation = (int64_t) 1 << 62;
    constexpr int64_t gridTimeLimit = (int64_t) 1 << 61;
    // ticksOf rounds beat positions to this resolution; the 614400 subtracted below is 40 beats of
    // ticks, undoing the grid's 40-beat offset.
    constexpr double ticksPerBeat = 15360.0;

    int bitLength (uint64_t x) noexcept         { return x == 0 ? 0 : 64 - __builtin_clzll (x); }
    int bitLength (u128 x) noexcept
    {
        const auto high = (uint64_t) (x >> 64);
        return high != 0 ? 64 + bitLength (high) : bitLength ((uint64_t) x);
    }

    // Negating in unsigned arithmetic also handles the most negative int128, whose magnitude has
    // no signed form.
    u128 magnitude (s128 x) noexcept           { return x < 0 ? (u128) 0 - (u128) x : (u128) x; }

    int64_t saturated (s128 x) noexcept
    {
        return (int64_t) std::clamp<s128> (x, -saturation, saturation);
    }

    int64_t saturated (double x) noexcept
    {
        // NaN has no order for clamp, so it is mapped to 0 first.
        if (std::isnan (x))
            return 0;
        return (int64_t) std::clamp (x, (double) -saturation, (double) saturation);
    }

    // Division truncates toward zero, so a remainder with mixed signs is corrected down: -7 / 2
    // gives -3 then -4.
    s128 floorDiv (s128 n, s128 d) noexcept
    {
        auto q = n / d;
        if ((n % d != 0) && ((n < 0) != (d < 0)))
            --q;
        return q;
    }

    /** A finite double's exact value: mantissa (odd, or 0) times 2^exponent. */
    struct Parts
    {
        bool negative = false;
        uint64_t mantissa = 0;
        int exponent = 0;
    };

    // Zero and non-finite values give an all-zero result; callers treat mantissa 0 as zero.
    Parts partsOf (double value) noexcept
    {
        if (! std::isfinite (value) || value == 0.0)
            return {};

        int e = 0;
        const auto fraction = std::frexp (std::abs (value), &e);
        // frexp leaves fraction in [0.5, 1), so scaling by 2^53 gives the exact integer mantissa;
        // 0.75 gives 3 x 2^51 and exponent -53, then trailing zeros are stripped to 3 x 2^-2.
        auto m = (uint64_t) std::ldexp (fraction, 53);
        e -= 53;
        const auto zeros = __builtin_ctzll (m);
        m >>= zeros;
        return { value < 0.0, m, e + zeros };
    }

    /** floor (value x scale) exactly, for 0 <= value < 1 and scale < 2^64. */
    u128 floorOfFraction (double value, uint64_t scale) noexcept
    {
        const auto p = partsOf (value);
        if (p.mantissa == 0 || p.negative)
            return 0;
        // A mantissa below 2^53 times a scale below 2^64 stays under 2^117, so the product fits
        // before the shift.
        const auto product = (u128) p.mantissa * scale;
        if (p.exponent >= 0)
            return product << p.exponent;
        return -p.exponent >= 128 ? 0 : product >> -p.exponent;
    }

    /** floor (bpm x 10000 + 1/2), exactly; 0 for unusable tempos. */
    s128 tempoUnitsOf (double bpm) noexcept
    {
        if (! (bpm > 0.0) || ! std::isfinite (bpm))
            return 0;
        // Tempos this large get a fixed huge unit count, which tempoFieldsValid then rejects.
        if (bpm >= 0x1p70)
            return (s128) 1 << 100;

        const auto whole = std::floor (bpm);
        const auto fraction = bpm - whole;   // exact
        // floor (f x 10000 + 1/2) = floor ((f x 20000 + 1) / 2)
        const auto p = partsOf (fraction);
        u128 rounded = 0;
        if (p.mantissa != 0)
        {
            const auto x = (u128) p.mantissa * 20000u;   // fraction x 20000 = x x 2^e, e < 0
            const int k = -p.exponent + 1;               // divide by 2^k after adding 2^(k - 1)
            rounded = k >= 100 ? 0 : (x + ((u128) 1 << (k - 1))) >> k;
        }
        // Example: 120.5 bpm gives whole 120 and fraction 1 x 2^-1; x = 20000, k = 2, rounded =
        // 5000, so 1205000 units.
        return (s128) ((u128) whole * 10000u + rounded);
    }

    int64_t ticksOf (double beats) noexcept
    {
        // fma rounds beats x 15360 + 0.5 once before the floor, so 1.5 beats gives exactly 23040
        // ticks.
        return saturated (std::floor (std::fma (beats, ticksPerBeat, 0.5)));
    }

    /** ceil (a x b x c / d) for d > 0, |a| < 2^63, 0 <= b < 2^60, c < 2^16; saturated. */
    int64_t ceilMulDiv (int64_t a, s128 b, uint64_t c, s128 d) noexcept
    {
        // Splitting a x b into quotient and remainder by d keeps r x c small, so only the
        // remainder's share needs rounding up.
        const auto product = (s128) a * b;
        const auto q = floorDiv (product, d);
        const auto r = product - q * d;    // 0 <= r < d
        // r x c is never negative here, so truncating division equals floor and adding d - 1 gives
        // the ceiling.
        const auto part = (r * (s128) c + d - 1) / d;
        return saturated (q * (s128) c + part);
    }

    /** A signed two's-complement integer wide enough for any sum of the
        clock's terms; only the first `length` words take part. */
    struct Wide
    {
        static constexpr int size = 40;
        uint64_t word[size] {};
        int length = size;

        /** Room for terms shifted by at most maxShift bits, with a sign bit to spare. */
        explicit Wide (int maxShift) noexcept
            : length (std::min (size, (maxShift + 192) / 64 + 2)) {}

        void add (bool negative, const uint64_t (&value)[3], int shift) noexcept
        {
            // A term that would reach the top bit, which holds the sign, is dropped instead of
            // corrupting the sum.
            if (shift < 0 || shift + 192 > length * 64 - 1)
                return;

            uint64_t shifted[size];
            std::fill (shifted, shifted + length, (uint64_t) 0);
            const int wordShift = shift / 64, bitShift = shift % 64;
            for (int i = 0; i < 3; ++i)
            {
                shifted[wordShift + i] |= value[i] << bitShift;
                if (bitShift != 0 && wordShift + i + 1 < length)
                    shifted[wordShift + i + 1] |= value[i] >> (64 - bitShift);
            }

            if (negative)
            {
                uint64_t borrow = 0;
                for (int i = 0; i < length; ++i)
                {
                    const auto a = word[i], b = shifted[i];
                    word[i] = a - b - borrow;
                    // A borrow leaves word i when b exceeds a, or when they are equal and a borrow
                    // came in.
                    borrow = (a < b || (a == b && borrow)) ? 1 : 0;
                }
            }
            else
            {
                uint64_t carry = 0;
                for (int i = 0; i < length; ++i)
                {
                    const auto s = (u128) word[i] + shifted[i] + carry;
                    word[i] = (uint64_t) s;
                    carry = (uint64_t) (s >> 64);
                }
            }
        }

        // When the top bit is set, the sum is negative and is negated in place, so the words hold
        // its magnitude.
        bool takeSign() noexcept
        {
            if ((word[length - 1] >> 63) == 0)
                return false;
            uint64_t carry = 1;
            for (int i = 0; i < length; ++i)
            {
                const auto s = (u128) (~word[i]) + carry;
                word[i] = (uint64_t) s;
                carry = (uint64_t) (s >> 64);
            }
            return true;
        }
    };

    void product3 (u128 a, uint64_t b, uint64_t (&out)[3]) noexcept
    {
        // The 128-bit value is multiplied in two 64-bit halves; the low half's carry joins the
        // high product, giving 192 bits in three words.
        const auto low = (u128) (uint64_t) a * b;
        const auto high = (u128) (uint64_t) (a >> 64) * b + (low >> 64);
        out[0] = (uint64_t) low;
        out[1] = (uint64_t) high;
        out[2] = (uint64_t) (high >> 64);
    }

    /** Bits [offset, offset + width) of a word array, width <= 122. */
    u128 bitsAt (const uint64_t* words, int count, int offset, int width) noexcept
    {
        const int w = offset / 64, b = offset % 64;
        const auto at = [&] (int i) { return i >= 0 && i < count ? words[i] : (uint64_t) 0; };
        // Three words are read because an offset inside a word spreads width bits over up to three
        // words; positions outside the array read as 0.
        auto result = (((u128) at (w + 1) << 64) | at (w)) >> b;
        if (b > 0)
            result |= (u128) at (w + 2) << (128 - b);
        return result & ((((u128) 1) << width) - 1);
    }

    // Used as the sticky bit: whether any bit cut off below offset is set.
    bool anyBitBelow (const uint64_t* words, int count, int offset) noexcept
    {
        for (int w = 0; w < count && w * 64 < offset; ++w)
        {
            const int bits = std::min (64, offset - w * 64);
            const auto mask = bits == 64 ? ~(uint64_t) 0 : (((uint64_t) 1 << bits) - 1);
            if ((words[w] & mask) != 0)
                return true;
        }
        return false;
    }
}

namespace dv::logicgrid
{
double roundedOnce (const uint64_t* words, int count, uint64_t denominator, int exponent, bool negative) noexcept
{
    // Leading zero words are skipped to find the numerator's length; a zero numerator or
    // denominator gives 0.0.
    int top = count - 1;
    while (top >= 0 && words[top] == 0)
        --top;
    if (top < 0 || denominator == 0)
        return 0.0;

    const int numeratorBits = top * 64 + bitLength (words[top]);
    const int target = bitLength (denominator) + 58;   // the quotient keeps 57 or 58 bits
    // The numerator is scaled by 2^shift to target bits; scaled fits in 128 bits because target is
    // at most 64 + 58 = 122.
    const int shift = target - numeratorBits;

    u128 scaled = 0;
    bool sticky = false;
    if (shift >= 0)
        scaled = bitsAt (words, count, 0, numeratorBits) << shift;
    else
    {
        // The numerator is longer than target, so only its top target bits are divided and
        // anything below is remembered as sticky.
        scaled = bitsAt (words, count, -shift, target);
        sticky = anyBitBelow (words, count, -shift);
    }

    auto quotient = scaled / denominator;
    // A nonzero remainder also means the true quotient lies above the integer one.
    sticky = sticky || (scaled % denominator) != 0;

    // The quotient has more than 53 bits, so drop is positive and half is a valid bit.
    const int drop = bitLength (quotient) - 53;
    auto kept = (uint64_t) (quotient >> drop);
    const auto lost = quotient & ((((u128) 1) << drop) - 1);
    const auto half = ((u128) 1) << (drop - 1);
    // Round to nearest: above half rounds up; an exact half rounds up only if bits were lost below
    // it or kept is odd, giving ties to even.
    if (lost > half || (lost == half && (sticky || (kept & 1) != 0)))
        ++kept;

    int resultExponent = exponent - shift + drop;
    // Rounding up 53 one-bits carries into 2^53, which is renormalised by one bit.
    if (kept == ((uint64_t) 1 << 53))
    {
        kept >>= 1;
        ++resultExponent;
    }

    const auto value = std::ldexp ((double) kept, resultExponent);
    return negative ? -value : value;
}

double roundedOnce (const BigU& numerator, uint64_t denominator, int exponent, bool negative) noexcept
{
    return roundedOnce (numerator.word, BigU::words, denominator, exponent, negative);
}
}

namespace dv::hostfollowing
{
ExactBinary ExactBinary::of (double value) noexcept
{
    const auto p = partsOf (value);
    ExactBinary result;
    result.mantissa = p.negative ? -(s128) p.mantissa : (s128) p.mantissa;
    result.exponent = p.mantissa == 0 ? 0 : p.exponent;
    return result;
}

void ExactBinary::add (const ExactBinary& other) noexcept
{
    if (other.mantissa == 0)
        return;
    if (mantissa == 0)
    {
        *this = other;
        return;
    }

    const int e = std::min (exponent, other.exponent);
    const int shiftA = exponent - e, shiftB = other.exponent - e;
    const auto fits = [] (s128 m, int shift) { return bitLength (magnitude (m)) + shift <= 125; };

    if (! fits (mantissa, shiftA) || ! fits (other.mantissa, shiftB))
    {
        // Far beyond any real loop: keep the nearest double instead of the exact sum.
        const auto asDouble = [] (const ExactBinary& x)
        {
            return std::ldexp ((double) x.mantissa, x.exponent);
        };
        *this = of (asDouble (*this) + asDouble (other));
        return;
    }

    // Each shifted mantissa has at most 125 bits, so their sum fits in a signed 128-bit integer.
    auto sum = (mantissa << shiftA) + (other.mantissa << shiftB);
    if (sum == 0)
    {
        mantissa = 0;
        exponent = 0;
        return;
    }

    int e2 = e;
    // Halving until odd keeps the same form as partsOf, so equal values have one representation.
    while ((sum & 1) == 0)
    {
        sum /= 2;
        ++e2;
    }
    mantissa = sum;
    exponent = e2;
}

// Clears following, so the next buffer starts fresh and re-anchors.
void Clock::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    following = false;
    pendingSamples = 0;
    wrappedAtEnd = false;
    gridRefused = false;
    gridLocked = false;
    looping = false;
    loopOffset = {};
}

bool Clock::tempoFieldsValid (double bpm) const noexcept
{
    // The unit bound keeps tempo units below the 2^60 that ceilMulDiv requires of its b argument.
    return bpm > 0.0 && sampleRate > 0.0
        && bpm >= 0.00005 && bpm < 1000000000.0
        && sampleRate <= 10000000.0 && sampleRate == std::floor (sampleRate)
        && tempoUnitsOf (bpm) < ((s128) 1 << 60);
}

// Gives the grid sample where beats falls: floor ((beats + 40) x 600000 x rate / units). At 120
// bpm and 48000 Hz, beat 0 gives 40 x 24000 = 960000.
int64_t Clock::sinceOf (double beats, double bpm, double rate) noexcept
{
    const auto units = tempoUnitsOf (bpm);
    const auto wholeRate = std::floor (std::min (std::max (rate, 0.0), 10000000.0));
    if (units <= 0 || wholeRate < 1.0 || std::isnan (beats))
        return 0;
    if (! (std::abs (beats) < 0x1p52))
        return beats > 0 ? saturation : -saturation;

    const auto k = (uint64_t) 600000 * (uint64_t) wholeRate;
    const auto whole = std::floor (beats);
    const auto numerator = ((s128) (int64_t) whole + 40) * (s128) k + (s128) floorOfFraction (beats - whole, k);
    return saturated (floorDiv (numerator, units));
}

double Clock::positionAt (int64_t s) const noexcept
{
    if (gridLocked && loopOffset.mantissa == 0)
    {
        const auto denominator = unitsPerBpm * samplesPerMinute;
        if (denominator > 0)
        {
            // fortyBeatSamples and gridOrigin come from the same formula, so this is s x units /
            // (10000 x 60 x rate) - 40; at 120 bpm and 48000 Hz, s = 960000 gives 0.
            const auto numerator = ((s128) fortyBeatSamples + s - gridOrigin) * tempoUnits
                                 - 40 * unitsPerBpm * samplesPerMinute;
            return logicgrid::roundedOnce (logicgrid::BigU (magnitude (numerator)),
                                           (uint64_t) denominator, 0, numerator < 0);
        }
    }

    // anchor + s x tempo / (60 F) - loopOffset, over the common denominator 60 F.
    const auto wholeRate = std::floor (std::min (std::max (sampleRate, 1.0), 0x1p34));
    // The sample rate is clamped to [1, 2^34] and truncated, so perMinute stays an integer below
    // 2^40.
    const auto perMinute = (uint64_t) 60 * (uint64_t) wholeRate;

    const auto a = partsOf (anchor);
    const auto t = partsOf (tempo);
    const auto offset = loopOffset;

    struct Term { bool negative; uint64_t value[3]; int exponent; bool present; };
    Term terms[3] {};

    if (a.mantissa != 0)
    {
        terms[0] = { a.negative, {}, a.exponent, true };
        product3 ((u128) a.mantissa, perMinute, terms[0].value);
    }
    if (t.mantissa != 0 && s != 0)
    {
        const auto count = s < 0 ? (uint64_t) 0 - (uint64_t) s : (uint64_t) s;
        terms[1] = { t.negative != (s < 0), {}, t.exponent, true };
        product3 ((u128) t.mantissa, count, terms[1].value);
    }
    if (offset.mantissa != 0)
    {
        // The loop offset is subtracted, so a positive offset becomes a negative term.
        terms[2] = { offset.mantissa > 0, {}, offset.exponent, true };
        product3 (magnitude (offset.mantissa), perMinute, terms[2].value);
    }

    int lowest = std::numeric_limits<int>::max(), highest = std::numeric_limits<int>::min();
    for (const auto& term : terms)
    {
        if (term.present)
        {
            lowest = std::min (lowest, term.exponent);
            highest = std::max (highest, term.exponent);
        }
    }
    if (lowest == std::numeric_limits<int>::max())
        return 0.0;

    // The sum needs room for the exponent spread between the smallest and largest term plus their
    // 192 bits.
    Wide sum (highest - lowest);
    for (const auto& term : terms)
        if (term.present)
            sum.add (term.negative, term.value, term.exponent - lowest);

    const bool negative = sum.takeSign();
    // The exact sum is divided by 60 F and rounded only once, so positions do not drift by
    // repeated rounding.
    return logicgrid::roundedOnce (sum.word, sum.length, perMinute, lowest, negative);
}

int Clock::samplesUntilWrap (int count) const noexcept
{
    if (! following || count < 1 || ! looping)
        return count;

    if (gridLocked)
    {
        // Example: loop end at 1000, sample 990 and count 64 gives 10, so the next advance lands
        // on the loop end.
        const auto left = loopEndSample - sample;
        return (loopEndSample > sample && left < count) ? (int) left : count;
    }

    const auto p = positionAt (sample);
    // Already at or past the loop end: no wrap lies ahead in this stretch.
    if (p >= loopEnd)
        return count;

    // Far from the loop end (however slow the tempo), the whole count passes.
    const auto last = sample + count;
    if (positionAt (last) < loopEnd)
        return count;

    // The tempo estimate is only a start; the walks below correct it against positionAt, giving
    // the first sample at or past loopEnd, at least one after sample.
    const auto estimate = std::ceil (sampleRate * ((loopEnd - p) * 60.0) / tempo);
    auto f = sample + (int64_t) std::clamp (std::isnan (estimate) ? (double) count : estimate, 1.0, (double) count);
    while (f - 1 >= sample + 1 && positionAt (f - 1) >= loopEnd)
        --f;
    while (f < last && positionAt (f) < loopEnd)
        ++f;
    return (int) std::min<int64_t> (f - sample, count);
}

bool Clock::advance (int count) noexcept
{
    if (count <= 0 || ! following)
        return false;

    const auto c = sample, d = sample + count;
    bool wrapped = false;
    if (looping)
    {
        // A wrap is counted when the loop end lies in (c, d].
        if (gridLocked)
            wrapped = c < loopEndSample && loopEndSample <= d;
        else
            wrapped = positionAt (c) < loopEnd && loopEnd <= positionAt (d);
    }

    sample = d;
    expectedHostSample = wrapAdd (expectedHostSample, count);
    const auto r = pendingSamples - count;
    pendingSamples = std::max (r, 0);
    // Marks a wrap that lands exactly on the last pending sample, for the next buffer's report.
    wrappedAtEnd = wrapped && r <= 0;

    if (! wrapped)
        return false;

    if (gridLocked)
    {
        // Example: loop samples 500 to 1000, d = 1000 gives sample 500; the expected host time
        // moves back to match.
        sample = d - loopEndSample + loopStartSample;
        expectedHostSample = sample - gridOrigin;
    }
    else
    {
        // The loop's length, exactly; loopEnd - loopStart itself may round.
        auto length = ExactBinary::of (loopEnd);
        auto start = ExactBinary::of (loopStart);
        start.mantissa = -start.mantissa;
        length.add (start);
        // The offset grows by one exact loop length per wrap, and positionAt subtracts it.
        loopOffset.add (length);
    }
    return true;
}

BufferReport Clock::buffer (const HostBuffer& host) noexcept
{
    BufferReport report;

    // Stopped transport or unusable fields: following ends, so the next good buffer starts fresh.
    if (! host.playing || ! (host.bpm > 0.0) || ! std::isfinite (host.bpm)
        || ! std::isfinite (host.ppqPosition) || host.numSamples <= 0)
    {
        following = false;
        wrappedAtEnd = false;
        pendingSamples = 0;
        return report;
    }

    // Samples of the previous buffer not yet advanced are passed now, split at loop ends so each
    // advance crosses at most one.
    for (int r = pendingSamples; r >= 1;)
    {
        const auto k = samplesUntilWrap (r);
        advance (k);
        r -= k;
    }

    const auto t = host.timeInSamples < 0 ? wrapAdd (host.timeInSamples, -1) : host.timeInSamples;
    bool reanchor = true;

    if (! following)
    {
        report.wrapped = false;
        wrappedAtEnd = false;
        report.status = BufferReport::started;
    }
    else
    {
        report.wrapped = wrappedAtEnd;
        wrappedAtEnd = false;
        const auto c = sample;
        const auto p = positionAt (c);
        // The buffer continues in time only if the host's sample time is the one the clock
        // expected.
        const bool timeMatch = host.hasTime && t == expectedHostSample;
        const bool timeMismatch = host.hasTime && t != expectedHostSample;
        const auto m = ticksOf (host.ppqPosition);

        int64_t s = 0;
        if (gridLocked && samplesPerMinute > 0)
            s = ceilMulDiv (c, tempoUnitsOf (tempo), 15360, 600000 * (samplesPerMinute / 60)) - 614400;
        else
            s = saturated (std::ceil (p * ticksPerBeat));

        // The host's rounded tick may equal the clock's rounded-up tick or sit one below it.
        const bool tickMatch = (m - s == 0 || m - s == -1);
        // How far the buffer can move in beats at the faster of both tempos, and at least one
        // tick.
        const auto reach = std::max (std::max (host.bpm, tempo) * host.numSamples / 60.0 / sampleRate,
                                     1.0 / ticksPerBeat);
        const bool sameTempo = host.bpm == tempo;

        using S = BufferReport::Status;
        int status = -1;
        // Within one tick of the loop end, a host position at the loop start means the host
        // wrapped before the clock did.
        if (! gridLocked && looping && ! report.wrapped && sameTempo && p < loopEnd
            && (loopEnd - p) * ticksPerBeat <= 1.0)
        {
            if (m == ticksOf (loopStart))
            {
                report.wrapped = true;
                status = (timeMatch && tickMatch) ? S::continued : S::reanchoredForPosition;
            }
            else if (timeMatch && tickMatch)
            {
                status = S::continued;
            }
        }
        else if (sameTempo && timeMatch && tickMatch)
        {
            status = S::continued;
        }

        if (status < 0)
        {
            if (sameTempo && timeMismatch)
                status = S::relocated;
            else
            {
                // A host position outside plus or minus reach of the clock's position counts as a
                // jump, not drift.
                const auto lo = saturated (std::floor ((p - reach) * ticksPerBeat));
                const auto hi = saturated (std::ceil ((p + reach) * ticksPerBeat));
                if (m >= hi || m <= lo)
                    status = S::relocated;
                else
                    status = sameTempo ? S::reanchoredForPosition : S::reanchoredForTempo;
            }
        }

        report.status = status;
        reanchor = status != S::continued;
    }

    if (reanchor)
    {
        // Grid mode needs the integer tempo fields: without them positions
        // could not be derived from the sample count at all.
        const bool valid = tempoFieldsValid (host.bpm);
        const auto units = tempoUnitsOf (host.bpm);
        const auto wholeRate = (s128) std::floor (sampleRate);
        int64_t q = 0;
        bool gridMatch = false;

        if (valid)
        {
            // q is 40 beats in samples: 24000000 = 40 x 600000; at 120 bpm and 48000 Hz, q =
            // 960000.
            q = (int64_t) ((s128) 24000000 * wholeRate / units);
            if (host.hasTime && t > -gridTimeLimit && t < gridTimeLimit)
            {
                // The grid's tick for the host time; with t = 0 in that example it is 614400 -
                // 614400 = 0, matching a host position of 0.
                const auto grid = ceilMulDiv (t + q, units, 15360, (s128) 600000 * wholeRate) - 614400;
                const auto difference = ticksOf (host.ppqPosition) - grid;
                gridMatch = difference == 0 || difference == -1;
            }
        }

        // A grid refusal sticks while following continues, so the clock does not switch back to
        // the grid mid-play.
        const bool refused = following ? gridRefused : false;
        gridRefused = refused || ! gridMatch;

        if (gridMatch && ! refused)
        {
            gridLocked = true;
            sample = q + t;
            anchor = -40.0;
        }
        else
        {
            gridLocked = false;
            sample = 0;
            anchor = host.ppqPosition;
        }

        gridOrigin = q;
        loopOffset = {};

        // Invalid fields zero the grid terms, which makes positionAt's grid branch unusable.
        if (valid)
        {
            tempoUnits = units;
            unitsPerBpm = 10000;
            samplesPerMinute = 60 * wholeRate;
            fortyBeatSamples = (s128) 24000000 * wholeRate / units;
        }
        else
        {
            tempoUnits = 0;
            unitsPerBpm = 1;
            samplesPerMinute = 0;
            fortyBeatSamples = 0;
        }
    }

    following = true;
    tempo = host.bpm;
    expectedHostSample = t;
    loopStart = host.loopStart;
    loopEnd = host.loopEnd;

    if (gridLocked)
    {
        // On the grid, loop bounds become grid samples, and a loop needs its end after its start.
        loopEndSample = sinceOf (loopEnd, host.bpm, sampleRate);
        loopStartSample = sinceOf (loopStart, host.bpm, sampleRate);
        looping = host.looping && loopEndSample > loopStartSample;
    }
    else
    {
        // Free loops need a length of at least one sample at the host tempo.
        looping = host.looping && (loopEnd - loopStart) * 60.0 * sampleRate / host.bpm >= 1.0;
    }

    // These samples are pending until advanced here or drained by the next buffer call.
    pendingSamples = host.numSamples;
    return report;
}
}
