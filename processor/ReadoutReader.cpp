/*
 * Turns typed text back into a parameter's plain value by learning how the readout function shows
 * values. On first use it samples the range at 401 points. It groups the numeric readouts by their
 * prefix and suffix into units, fits a scale factor for each unit, and keeps the readouts with no
 * number as words. read then splits the text into prefix, number and suffix, picks a unit from
 * what was typed, the current display or nearness to the current value, and converts the number
 * with the factor or by bisecting the readout. The learnt table sits behind a shared pointer and
 * is filled under call_once, so copies of a reader share it.
 */
#include "ReadoutReader.h"

#include <nesk_family/nesk_family_core.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace dv::params
{
namespace
{
    bool isDigit (juce::juce_wchar c)   { return c >= '0' && c <= '9'; }

    bool hasDigit (const juce::String& text)
    {
        // Used to reject text that has digits outside its one number.
        return text.containsAnyOf ("0123456789");
    }

    /** The decimal value of a stretch such as "-12.5", "+.5" or "3." */
    double decimalValue (const std::string& stretch)
    {
        auto first = stretch.data();
        const auto last = stretch.data() + stretch.size();
        auto negative = false;

        // The sign is taken off here and applied at the end, so "+" and "-" are handled the same
        // way whatever from_chars accepts.
        if (first != last && (*first == '+' || *first == '-'))
        {
            negative = *first == '-';
            ++first;
        }

        double value = 0.0;
        const auto result = std::from_chars (first, last, value);

        // Only digits and one point reach here, so this case means a very long run of digits. A
        // non-zero digit before the point makes the value infinite; a run such as "0.000…1" reads
        // as 0.
        if (result.ec == std::errc::result_out_of_range)
        {
            // Too many digits for a double: either huge or vanishingly small.
            auto integerPart = false;
            for (auto p = first; p != last && *p != '.'; ++p)
                integerPart = integerPart || *p != '0';
            value = integerPart ? std::numeric_limits<double>::infinity() : 0.0;
        }
        else if (result.ec != std::errc())
        {
            // Any other parse failure reads as 0.
            value = 0.0;
        }

        return negative ? -value : value;
    }

    bool sameUnit (const ReadoutReader::Unit& unit, const juce::String& prefix, const juce::String& suffix)
    {
        return unit.prefix == prefix && unit.suffix == suffix;
    }

    /** One readout taken apart: its unit's index, the number shown, the plain value it
        stands for and the decimals shown. */
    struct Sample
    {
        size_t unit;
        double number;
        float plain;
        int decimals;
    };

    /** True when number × factor reproduces every sample within its display precision. */
    bool allSamplesPass (const std::vector<Sample>& samples, size_t unit, double factor, double precision)
    {
        for (const auto& s : samples)
        {
            if (s.unit != unit)
                continue;

            const auto plain = (double) s.plain;
            // Half of one shown step, scaled by precision, plus a relative slack of one millionth
            // of the value (at least 1e-6). For example, milliseconds shown with no decimals and a
            // precision of 0.001 allow about 0.0005 s.
            const auto tolerance = 0.501 * precision * std::pow (10.0, -s.decimals)
                                 + std::max (std::abs (plain), 1.0) * 0.000001;

            if (std::abs (plain - s.number * factor) > tolerance)
                return false;
        }
        return true;
    }
}

ReadoutReader::ReadoutReader (Readout readoutToUse, juce::NormalisableRange<float> rangeToUse)
    : readout (std::move (readoutToUse)), range (std::move (rangeToUse)), table (std::make_shared<Table>())
{
}

ReadoutReader::Split ReadoutReader::split (const juce::String& text)
{
    // Case, spaces and tabs are dropped, and the Unicode minus sign becomes '-', so "1.5 KHz" and
    // "1.5khz" split alike.
    auto cleaned = text.trim().toLowerCase()
                       .removeCharacters (" \t")
                       .replace (dv::compat::utf8 (u8"\u2212"), "-");

    // A comma counts as the decimal point only when there is no '.', so "1,5" reads 1.5. In
    // "1,000.5" the comma ends the number, and the digits left in the suffix make the split fail.
    if (! cleaned.containsChar ('.'))
        cleaned = cleaned.replaceCharacter (',', '.');

    Split s;
    if (cleaned.isEmpty())
        return s;

    const auto length = cleaned.length();
    const auto at = [&cleaned, length] (int i) -> juce::juce_wchar { return i < length ? cleaned[i] : 0; };

    auto start = -1;
    // The number starts at the first digit, at a sign or point directly before a digit, or at a
    // sign followed by ".": for example "-.5s" starts at 0, and "x-3" starts at 1 with prefix "x".
    for (int i = 0; i < length && start < 0; ++i)
    {
        const auto c = at (i);
        if (isDigit (c)
            || ((c == '+' || c == '-' || c == '.') && isDigit (at (i + 1)))
            || ((c == '+' || c == '-') && at (i + 1) == '.' && isDigit (at (i + 2))))
            start = i;
    }

    if (start < 0)
    {
        // With no number, the whole cleaned text is treated as a word to match against the learnt
        // words.
        s.prefix = cleaned;
        s.ok = ! hasDigit (s.prefix);
        return s;
    }

    auto end = start;
    if (at (end) == '+' || at (end) == '-')
        ++end;

    auto point = -1;
    for (; end < length; ++end)
    {
        const auto c = at (end);
        if (isDigit (c))
            continue;
        // Only the first point belongs to the number. In "1.2.3" the number is 1.2, and the suffix
        // ".3" holds a digit, so the split fails.
        if (c == '.' && point < 0)
        {
            point = end;
            continue;
        }
        break;
    }

    s.prefix = cleaned.substring (0, start);
    s.suffix = cleaned.substring (end);
    s.number = decimalValue (cleaned.substring (start, end).toStdString());
    // This counts the digits after the point: "3." gives 0 and "12.50" gives 2.
    s.decimals = point < 0 ? 0 : end - point - 1;
    s.hasNumber = true;
    // The split is usable only when its one number holds every digit, so text such as "op 3 12" is
    // rejected.
    s.ok = ! hasDigit (s.prefix) && ! hasDigit (s.suffix);
    return s;
}

double ReadoutReader::sameFamily (const juce::String& a, const juce::String& b)
{
    struct Member
    {
        const char* unit;
        double scale;
    };

    // Units are matched in lower case, which is how split leaves them.
    static const std::vector<std::vector<Member>> families {
        { { "ms", 0.001 }, { "s", 1.0 } },
        { { "hz", 1.0 }, { "khz", 1000.0 } },
    };

    for (const auto& family : families)
    {
        double scaleA = 0.0, scaleB = 0.0;
        for (const auto& member : family)
        {
            if (a == member.unit) scaleA = member.scale;
            if (b == member.unit) scaleB = member.scale;
        }

        if (scaleA > 0.0 && scaleB > 0.0)
            return scaleA / scaleB;
    }

    return 0.0;
}

double ReadoutReader::shownNumber (float value) const
{
    return split (readout (value, 0)).number;
}

void ReadoutReader::learnt() const
{
    auto& units = table->units;
    auto& words = table->words;
    std::vector<Sample> samples;
    // One sample for each of the 401 points from 0 to 1 inclusive.
    samples.reserve (401);

    for (int j = 0; j <= 400; ++j)
    {
        const auto p = (float) j / 400.0f;
        // Each sample is snapped first, so the readout is taken at values the parameter can
        // actually hold.
        const auto v = range.snapToLegalValue (range.convertFrom0to1 (p));
        const auto s = split (readout (v, 0));

        // Readouts with digits outside their one number are neither units nor words.
        if (! s.ok)
            continue;

        if (s.hasNumber)
        {
            size_t index = 0;
            while (index < units.size() && ! sameUnit (units[index], s.prefix, s.suffix))
                ++index;

            if (index == units.size())
            {
                Unit unit;
                unit.prefix = s.prefix;
                unit.suffix = s.suffix;
                unit.minimum = unit.maximum = v;
                units.push_back (unit);
            }

            auto& unit = units[index];
            unit.minimum = std::min (unit.minimum, v);
            unit.maximum = std::max (unit.maximum, v);
            // These sums give a least-squares factor through the origin, m = Σ v·n / Σ n². For
            // example, a readout of 500 ms for 0.5 s gives m = 0.001.
            unit.sumPlainTimesNumber += (double) v * s.number;
            unit.sumNumberSquared += s.number * s.number;
            samples.push_back ({ index, s.number, v, s.decimals });
        }
        else
        {
            const auto known = std::any_of (words.begin(), words.end(),
                                            [&s] (const auto& word) { return word.first == s.prefix; });
            // Each word keeps the first plain value it was shown for, which is the lowest position
            // in the range.
            if (! known)
                words.emplace_back (s.prefix, v);
        }
    }

    for (size_t index = 0; index < units.size(); ++index)
    {
        auto& unit = units[index];
        const auto m = unit.sumNumberSquared > 0.0 ? unit.sumPlainTimesNumber / unit.sumNumberSquared : 0.0;

        // No usable factor: read falls back to searching the readout for this unit.
        if (m == 0.0)
        {
            unit.factor = 0.0;
            unit.exact = false;
            continue;
        }

        // Prefer a power of ten close to the fitted factor: ms, %, kHz and the like.
        const auto u = std::pow (10.0, std::round (std::log10 (std::abs (m))));
        const auto e = std::copysign (u, m);

        if (e != 0.0 && std::abs (m / e - 1.0) < 0.05 && allSamplesPass (samples, index, e, u))
        {
            unit.factor = e;
            continue;
        }

        unit.factor = m;
        // The fitted factor is always used for this unit, but it is marked exact only if it
        // reproduces every sample.
        unit.exact = allSamplesPass (samples, index, m, std::abs (m));
    }
}

double ReadoutReader::search (const Unit& unit, double x) const
{
    // The direction is judged from the readout at the unit's two ends, so a falling readout is
    // searched the other way.
    const auto increasing = shownNumber (unit.maximum) >= shownNumber (unit.minimum);

    const auto bisect = [&] (bool strict)
    {
        double lo = unit.minimum, hi = unit.maximum;
        for (int step = 0; step < 60; ++step)
        {
            const auto mid = (lo + hi) / 2.0;
            const auto e = shownNumber ((float) mid);
            const auto reached = increasing ? (strict ? e > x : e >= x)
                                            : (strict ? e < x : e <= x);
            (reached ? hi : lo) = mid;
        }
        return (lo + hi) / 2.0;
    };

    // The non-strict search finds where the readout first reaches x and the strict one where it
    // passes x. Their average falls in the middle of the values shown as x; with integer rounding,
    // x = 5 lands near the middle of 4.5 to 5.5.
    return (bisect (false) + bisect (true)) / 2.0;
}

std::optional<float> ReadoutReader::read (const juce::String& text, float current) const
{
    // Learning runs on the first read, not at construction.
    std::call_once (table->once, [this] { learnt(); });

    const auto& units = table->units;
    const auto s = split (text);

    if (! s.ok)
        return std::nullopt;

    if (! s.hasNumber)
    {
        for (const auto& word : table->words)
            if (word.first == s.prefix)
                return word.second;
        return std::nullopt;
    }

    // The current value's readout is used to choose a unit when the typed text leaves the choice
    // open.
    const auto c = split (readout (current, 0));
    const auto currentShowsNumber = c.ok && c.hasNumber;
    const auto typedPrefix = s.prefix.isNotEmpty();
    const auto typedSuffix = s.suffix.isNotEmpty();

    const Unit* chosen = nullptr;
    std::optional<double> value;

    const auto findUnit = [&units] (const juce::String& prefix, const juce::String& suffix) -> const Unit*
    {
        for (const auto& unit : units)
            if (sameUnit (unit, prefix, suffix))
                return &unit;
        return nullptr;
    };

    if (typedPrefix || typedSuffix)
        chosen = findUnit (s.prefix, s.suffix);

    // Only one side was typed. Among units sharing that side, the order of preference is the unit
    // on show, then the first with a positive factor, then the first found.
    if (chosen == nullptr && typedPrefix != typedSuffix)
    {
        std::vector<const Unit*> candidates;
        for (const auto& unit : units)
            if (typedPrefix ? unit.prefix == s.prefix : unit.suffix == s.suffix)
                candidates.push_back (&unit);

        if (currentShowsNumber)
            for (auto* unit : candidates)
                if (sameUnit (*unit, c.prefix, c.suffix) && chosen == nullptr)
                    chosen = unit;

        for (auto* unit : candidates)
            if (chosen == nullptr && unit->factor > 0.0)
                chosen = unit;

        if (chosen == nullptr && ! candidates.empty())
            chosen = candidates.front();
    }

    if (chosen == nullptr && ! typedPrefix && typedSuffix)
    {
        // Another unit of the same family: typing seconds where only milliseconds show.
        for (const auto& unit : units)
        {
            if (unit.prefix.isNotEmpty())
                continue;

            const auto r = sameFamily (s.suffix, unit.suffix);
            if (r > 0.0)
            {
                // For example, typing "1.5s" where the unit's suffix is "ms" with factor 0.001
                // gives 1.5 × 1000 × 0.001 = 1.5. A unit with no factor is chosen instead.
                if (r * unit.factor != 0.0)
                    value = s.number * r * unit.factor;
                else
                    chosen = &unit;
                break;
            }
        }
    }

    if (! value && chosen == nullptr && ! typedPrefix && ! typedSuffix)
    {
        // A bare number is read in the unit on show, else in the unit nearest the current value.
        if (currentShowsNumber)
            chosen = findUnit (c.prefix, c.suffix);

        if (chosen == nullptr)
        {
            auto bestDistance = std::numeric_limits<double>::infinity();
            for (const auto& unit : units)
            {
                // The distance is 0 inside the unit's learnt span; on a tie, the unit whose span
                // starts higher wins.
                const auto distance = current < unit.minimum ? (double) unit.minimum - (double) current
                                    : current > unit.maximum ? (double) current - (double) unit.maximum
                                                             : 0.0;

                if (chosen == nullptr || distance < bestDistance
                    || (distance == bestDistance && unit.minimum > chosen->minimum))
                {
                    chosen = &unit;
                    bestDistance = distance;
                }
            }
        }
    }

    if (! value)
    {
        if (chosen == nullptr)
            return std::nullopt;

        // Exact units multiply by their factor; any other unit bisects the readout for a value
        // that shows the typed number.
        value = chosen->exact ? s.number * chosen->factor : search (*chosen, s.number);
    }

    auto result = (float) *value;
    // NaN is rejected. An infinite value is clamped to a range end and then snapped like any
    // other.
    if (std::isnan (result))
        return std::nullopt;

    result = juce::jlimit (range.start, range.end, result);
    return range.snapToLegalValue (result);
}
}
