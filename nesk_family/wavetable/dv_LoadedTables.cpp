/*
 * Turns user frames into rendered wavetables and hands them to per-slot pointers that the audio
 * thread reads. buildWavetable takes either prepared float frames or 16-bit frames. Prepared
 * frames keep their stored cycle at level 0 and get energy-matched band-limited copies above it.
 * 16-bit frames go through spectra aligned to the first frame's upward zero crossing.
 * LoadedTables::set builds a table, publishes its pointer, takes ownership and retires the
 * previous table, which the timer deletes later. writeEntry stores the frames in the slot tree as
 * base64 little-endian bytes, fromTree reads them back, and keepAsRead writes the cleaned texts
 * back into the entry.
 */
namespace dv::wavetable
{
namespace slots
{
namespace
{
    // Far beyond any table's own offset (the organ tables sound an octave down);
    // a stored offset outside this would send the oscillator to no frequency at all.
    constexpr int maxPitchOffset = 48;

    // Property names of an entry; the slot number's property name comes from config.slotProperty
    // instead.
    const juce::Identifier nameId { "name" }, framesId { "frames" }, dataId { "data" }, formatId { "format" },
                           pitchOffsetId { "pitchOffset" }, familyId { "family" }, authorId { "author" },
                           commentId { "comment" }, detailsId { "details" };

    // An entry whose formatId has this value holds 32-bit floats; any other value, or none, is
    // read as 16-bit samples.
    const juce::String preparedFormat { "prepared" };

    /** A "details" text is one element's attributes; written from a description of
        at most 64 kB, it never comes near 1 MB. */
    dv::guarded::XmlLimits detailsLimits()
    {
        dv::guarded::XmlLimits limits;
        limits.maxBytes = 1024 * 1024;
        return limits;
    }

    /** The "details" text of an entry: one element whose attributes are the pairs. */
    juce::String detailsText (const juce::StringPairArray& pairs)
    {
        juce::XmlElement details (detailsId.toString());
        // Keys that are not valid XML names are dropped together with their values, e.g. "2nd
        // take", which has a leading digit and a space.
        for (int i = 0; i < pairs.size(); ++i)
            if (juce::XmlElement::isValidXmlName (pairs.getAllKeys()[i]))
                details.setAttribute (pairs.getAllKeys()[i], pairs.getAllValues()[i]);
        // The text is the bare element, such as <details a="1"/>, with no XML declaration.
        return details.toString (juce::XmlElement::TextFormat().withoutHeader());
    }

    /** A text property as shown and stored: without control characters. */
    juce::String textProperty (const juce::ValueTree& tree, const juce::Identifier& id)
    {
        return dv::guarded::cleanText (tree.getProperty (id).toString());
    }

    // An offset of 60 becomes 48, and -100 becomes -48.
    int clampedPitchOffset (int semitones) noexcept
    {
        return juce::jlimit (-maxPitchOffset, maxPitchOffset, semitones);
    }

    /** Prepared samples as played: every sample that is not a finite number is 0. */
    std::vector<float> finitePrepared (const WavetableFrames& frames)
    {
        // A copy, so frames is untouched; the rendered table and the stored bytes both see NaN and
        // infinities as 0.
        std::vector<float> samples (frames.prepared);
        for (auto& x : samples)
            if (! std::isfinite (x))
                x = 0.0f;
        return samples;
    }

    /** An integer property; the fallback when it is absent or not a finite number. */
    int integerProperty (const juce::ValueTree& tree, const juce::Identifier& id, int fallback)
    {
        if (! tree.hasProperty (id))
            return fallback;
        const auto value = (double) tree.getProperty (id);
        if (! std::isfinite (value))
            return fallback;
        // Clamping in double before the cast keeps the cast defined for values outside int range;
        // e.g. 1e12 gives INT_MAX, and 2.7 truncates to 2.
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), value);
    }

    void setRow (Wavetable& table, int frame, int level, const std::vector<float>& cycle, double gain)
    {
        // Rows are laid out frame-major, with `levels` rows of rowLength floats per frame, so a
        // row's index is frame * levels + level.
        auto* row = table.samples.data() + (size_t) (frame * Wavetable::levels + level) * Wavetable::rowLength;
        for (int n = 0; n < Wavetable::cycleLength; ++n)
        {
            const auto v = (float) (gain * (double) cycle[(size_t) n]);
            // A gain can push a sample past float range; such a sample becomes 0 rather than
            // infinity.
            row[n] = std::isfinite (v) ? v : 0.0f;
        }
        // The sample after the cycle repeats the first, so the row closes on itself.
        row[Wavetable::cycleLength] = row[0];
    }

    /** A frame stored ready to play: its own samples at level 0, and band-limited
        copies that carry the energy of the stored cycle. */
    void renderPrepared (Wavetable& table, int frame, const std::vector<float>& y)
    {
        const auto spectrum = spectrumOfCycle (y.data(), Wavetable::cycleLength, true);
        const auto z = synthesise (spectrum);

        double ey = 0.0, ez = 0.0;
        for (int n = 0; n < Wavetable::cycleLength; ++n)
        {
            ey += (double) y[(size_t) n] * (double) y[(size_t) n];
            ez += (double) z[(size_t) n] * (double) z[(size_t) n];
        }
        // The gain scales the resynthesised rows to the stored cycle's energy: if z has a quarter
        // of y's energy, the gain is 2. A silent resynthesis gives a gain of 0.
        const double gain = ez > 0.0 ? std::sqrt (ey / ez) : 0.0;

        // Level 0 is the stored cycle itself, at gain 1, not its resynthesis.
        setRow (table, frame, 0, y, 1.0);

        for (int m = 1; m < Wavetable::levels; ++m)
        {
            Spectrum limited (spectrum);
            // Level m keeps bins 0 to (N/2)>>m and zeroes the rest: with a 2048-sample cycle,
            // level 1 keeps harmonics up to 512 and level 2 up to 256. Every level uses the full
            // cycle's gain, so removed harmonics lower its energy.
            std::fill (limited.begin() + 1 + ((Wavetable::cycleLength / 2) >> m), limited.end(), std::complex<float>());
            setRow (table, frame, m, synthesise (limited), gain);
        }
    }
}
}

std::unique_ptr<Wavetable> buildWavetable (const WavetableFrames& frames)
{
    constexpr int N = Wavetable::cycleLength;
    const int F = frames.frames;
    const bool prepared = ! frames.prepared.empty();
    // jmax stops a negative frame count from wrapping into a huge size_t.
    const auto needed = (size_t) juce::jmax (0, F) * (size_t) N;

    // Only the array that will be used is checked; samples beyond F * N are ignored.
    if (F < 1 || (prepared ? frames.prepared.size() : frames.data.size()) < needed)
        return {};

    auto table = std::make_unique<Wavetable> (frames.name, F);
    table->pitchOffset = slots::clampedPitchOffset (frames.pitchOffset);
    table->section = frames.family;

    if (prepared)
    {
        const auto samples = slots::finitePrepared (frames);
        for (int j = 0; j < F; ++j)
            slots::renderPrepared (*table, j, std::vector<float> (samples.begin() + (ptrdiff_t) j * N,
                                                                  samples.begin() + (ptrdiff_t) (j + 1) * N));
        return table;
    }

    std::vector<Spectrum> spectra;
    spectra.reserve ((size_t) F);
    std::vector<float> x ((size_t) N);

    for (int j = 0; j < F; ++j)
    {
        for (int n = 0; n < N; ++n)
            x[(size_t) n] = (float) frames.data[(size_t) j * N + (size_t) n] / 32767.0f;
        spectra.push_back (spectrumOfCycle (x.data(), N, false));
    }

    // Every frame starts where the first one rises through zero, so the frames
    // keep their phases relative to one another.
    const double t = upwardZeroCrossing (spectra.front());
    // Uses the clamped offset: an offset of -12 gives half of referenceC4.
    const double referenceHz = referenceC4 * std::exp2 (table->pitchOffset / 12.0);

    for (int j = 0; j < F; ++j)
    {
        // No shift is applied when the first frame already starts at t = 0, or when a spectrum has
        // fewer than two bins.
        if (t != 0.0 && spectra[(size_t) j].size() >= 2)
            shiftToCrossing (spectra[(size_t) j], t);
        render (*table, j, spectra[(size_t) j], referenceHz);
    }

    return table;
}

// owners and slotTables hold at least one slot even when slotCount is below 1.
LoadedTables::LoadedTables (juce::AudioProcessorValueTreeState& state, Config configToUse)
    : parameterState (state),
      config (std::move (configToUse)),
      owners ((size_t) juce::jmax (1, config.slotCount)),
      slotTables (new std::atomic<const Wavetable*>[(size_t) juce::jmax (1, config.slotCount)])
{
    jassert (config.slotCount >= 1);
    // Every slot starts on the built-in "User" table, which no slot owns, so owners stay empty and
    // a slot pointer is never null.
    const auto* builtIn = &getWavetables()[(size_t) userTableIndex];

    for (size_t s = 0; s < owners.size(); ++s)
        slotTables[s].store (builtIn, std::memory_order_release);
}

LoadedTables::~LoadedTables()
{
    // The timer is stopped before the list is cleared, under the same lock that the sweep takes.
    stopTimer();
    const juce::ScopedLock hold (retiredLock);
    retired.clear();
}

void LoadedTables::set (int slot, const WavetableFrames& frames, bool writeTree)
{
    jassert (juce::isPositiveAndBelow (slot, config.slotCount));
    if (! juce::isPositiveAndBelow (slot, (int) owners.size()))
        return;

    auto table = buildWavetable (frames);
    if (table == nullptr)
        return;

    // The new pointer is published before the old owner is swapped out. After the swap, table
    // holds the previous owner, which is null for a slot on the built-in table; retire ignores
    // null.
    slotTables[(size_t) slot].store (table.get(), std::memory_order_release);
    std::swap (owners[(size_t) slot], table);
    retire (std::move (table));
    // Counts every replacement, including returns to the built-in table.
    ++changeCount;

    if (writeTree)
        writeEntry (slot, frames);
}

void LoadedTables::returnToBuiltIn (int slot)
{
    // A slot on the built-in table has no owner, so repeated calls do nothing.
    if (! juce::isPositiveAndBelow (slot, (int) owners.size()) || owners[(size_t) slot] == nullptr)
        return;

    // As in set, the pointer moves before the loaded table is retired.
    slotTables[(size_t) slot].store (&getWavetables()[(size_t) userTableIndex], std::memory_order_release);
    retire (std::move (owners[(size_t) slot]));
    ++changeCount;
}

void LoadedTables::writeEntry (int slot, const WavetableFrames& frames)
{
    using namespace slots;
    auto& state = parameterState.state;

    // The list is created on the first write.
    auto list = state.getChildWithName (config.treeType);
    if (! list.isValid())
    {
        list = juce::ValueTree (config.treeType);
        state.appendChild (list, nullptr);
    }

    // The loop counts down so that removals don't skip children; every entry for the slot goes,
    // duplicates included.
    for (int i = list.getNumChildren(); --i >= 0;)
        if (slotOf (list.getChild (i)) == slot)
            list.removeChild (i, nullptr);

    juce::MemoryBlock data;
    const bool prepared = ! frames.prepared.empty();

    if (prepared)
    {
        const auto samples = finitePrepared (frames);
        // Each float's bit pattern is stored as 4 little-endian bytes on any platform.
        data.setSize (samples.size() * 4);
        auto* bytes = static_cast<char*> (data.getData());
        for (size_t i = 0; i < samples.size(); ++i)
        {
            uint32_t bits;
            std::memcpy (&bits, &samples[i], sizeof (bits));
            const auto little = juce::ByteOrder::swapIfBigEndian (bits);
            std::memcpy (bytes + 4 * i, &little, sizeof (little));
        }
    }
    else
    {
        // Every 16-bit sample is stored, including any beyond frames * cycleLength.
        data.setSize (frames.data.size() * 2);
        auto* bytes = static_cast<char*> (data.getData());
        for (size_t i = 0; i < frames.data.size(); ++i)
        {
            const auto little = juce::ByteOrder::swapIfBigEndian ((uint16_t) frames.data[i]);
            std::memcpy (bytes + 2 * i, &little, sizeof (little));
        }
    }

    juce::ValueTree entry (config.entryType);
    entry.setProperty (juce::Identifier (config.slotProperty), slot, nullptr);
    entry.setProperty (nameId, frames.name, nullptr);
    entry.setProperty (framesId, frames.frames, nullptr);
    entry.setProperty (dataId, data.toBase64Encoding(), nullptr);

    // fromTree reads an entry without formatId as 16-bit.
    if (prepared)
        entry.setProperty (formatId, preparedFormat, nullptr);
    // Optional properties are written only when they are not empty or zero; keepAsRead removes
    // emptied ones to match.
    if (frames.pitchOffset != 0)
        entry.setProperty (pitchOffsetId, frames.pitchOffset, nullptr);
    if (frames.family.isNotEmpty())
        entry.setProperty (familyId, frames.family, nullptr);
    if (frames.author.isNotEmpty())
        entry.setProperty (authorId, frames.author, nullptr);
    if (frames.comment.isNotEmpty())
        entry.setProperty (commentId, frames.comment, nullptr);

    if (frames.details.size() > 0)
        entry.setProperty (detailsId, detailsText (frames.details), nullptr);

    list.appendChild (entry, nullptr);
}

bool LoadedTables::fromTree (const juce::ValueTree& entry, WavetableFrames& frames) const
{
    using namespace slots;
    constexpr size_t N = (size_t) Wavetable::cycleLength;

    frames.name = textProperty (entry, nameId);
    // A missing or non-finite count gives 0, and 0 rejects the entry; name and frames are already
    // set on that false return.
    const int n = juce::jlimit (0, config.maxFrames, integerProperty (entry, framesId, 0));
    frames.frames = n;
    if (n == 0)
        return false;

    const bool prepared = entry.getProperty (formatId).toString() == preparedFormat;
    // needed is the byte bound handed to the decoder. Two bytes per sample are required here, and
    // prepared data is checked for four below; e.g. n = 2 with N = 2048 prepared needs 16384
    // bytes.
    const auto needed = (size_t) n * N * (prepared ? 4 : 2);

    juce::MemoryBlock data;
    if (! dv::compat::fromBase64Bounded (entry.getProperty (dataId).toString(), data, needed)
         || data.getSize() < (size_t) n * N * 2)
        return false;

    frames.pitchOffset = integerProperty (entry, pitchOffsetId, 0);
    frames.family = textProperty (entry, familyId);
    frames.author = textProperty (entry, authorId);
    frames.comment = textProperty (entry, commentId);

    // Details that are damaged, or that the reader turns away, are simply lost:
    // the table keeps its frames and its name.
    dv::guarded::Problem problem;
    // On a parse failure frames.details is left as it was. Values are cleaned but keys are not.
    if (auto details = dv::guarded::parseXml (entry.getProperty (detailsId).toString(), detailsLimits(), false, problem))
        for (int i = 0; i < details->getNumAttributes(); ++i)
            frames.details.set (details->getAttributeName (i), dv::guarded::cleanText (details->getAttributeValue (i)));

    const auto* bytes = static_cast<const uint8_t*> (data.getData());

    if (prepared)
    {
        if (data.getSize() < needed)
            return false;

        frames.prepared.resize ((size_t) n * N);
        for (size_t i = 0; i < frames.prepared.size(); ++i)
            frames.prepared[i] = littleEndianFloat (bytes + 4 * i);
        return true;
    }

    frames.data.resize ((size_t) n * N);
    // Each 16-bit pattern reads as a signed sample, so 0xFFFF is -1.
    for (size_t i = 0; i < frames.data.size(); ++i)
        frames.data[i] = (int16_t) juce::ByteOrder::littleEndianShort (bytes + 2 * i);
    return true;
}

void LoadedTables::keepAsRead (juce::ValueTree entry, const WavetableFrames& frames)
{
    using namespace slots;

    // Only texts that read differently change, each in its place; an optional
    // text left empty goes, as set would not have written it.
    const auto keep = [&entry] (const juce::Identifier& id, const juce::String& text, bool optional)
    {
        // An absent property is never added and an equal one is never touched, so the tree changes
        // only where the text read differently.
        if (! entry.hasProperty (id) || entry.getProperty (id).toString() == text)
            return;

        if (optional && text.isEmpty())
            entry.removeProperty (id, nullptr);
        else
            entry.setProperty (id, text, nullptr);
    };

    keep (nameId, frames.name, false);
    keep (familyId, frames.family, true);
    keep (authorId, frames.author, true);
    keep (commentId, frames.comment, true);

    // Details are written anew only when what was read differs from what the
    // text holds, or the text was not read at all.
    if (entry.hasProperty (detailsId))
    {
        dv::guarded::Problem problem;
        juce::StringPairArray held;

        if (auto details = dv::guarded::parseXml (entry.getProperty (detailsId).toString(), detailsLimits(), false, problem))
            for (int i = 0; i < details->getNumAttributes(); ++i)
                held.set (details->getAttributeName (i), details->getAttributeValue (i));

        // held keeps raw values, so a value that lost control characters on reading differs from
        // frames.details and is rewritten cleaned; an unparsable text is replaced, or removed when
        // there are no details.
        if (problem || held != frames.details)
            keep (detailsId, frames.details.size() > 0 ? detailsText (frames.details) : juce::String(), true);
    }
}

int LoadedTables::slotOf (const juce::ValueTree& entry) const
{
    const juce::Identifier slotId (config.slotProperty);
    if (! entry.hasProperty (slotId))
        return -1;

    const auto& value = entry.getProperty (slotId);
    // A number goes through integerProperty, so 2.7 names slot 2.
    if (! value.isString())
        return slots::integerProperty (entry, slotId, -1);

    // Text reads by its leading digits; text with none names no slot (it would
    // otherwise read as 0 and land on the first operator).
    const auto text = value.toString().trimStart();
    // " 3x" gives 3 and "-1" gives -1, while "x3" and a lone "+" name no slot.
    const int digit = text.startsWithChar ('-') || text.startsWithChar ('+') ? 1 : 0;
    if (! juce::CharacterFunctions::isDigit (text[digit]))
        return -1;
    return text.getIntValue();
}

void LoadedTables::retire (std::unique_ptr<Wavetable> table)
{
    if (table == nullptr)
        return;

    const juce::ScopedLock hold (retiredLock);
    // The stamp is the current counter, which the sweep compares against.
    retired.emplace_back (std::move (table), millisecondCounter());

    // A running sweep is left to run: restarting it on every replacement would
    // put the sweep off for as long as tables keep coming less than a second apart.
    if (! isTimerRunning())
        startTimer (sweepMilliseconds);
}

void LoadedTables::timerCallback()
{
    const juce::ScopedLock hold (retiredLock);
    const auto now = millisecondCounter();

    retired.erase (std::remove_if (retired.begin(), retired.end(),
                                   [now] (const auto& entry) { return (juce::uint32) (now - entry.second) > keepMilliseconds; }),
                   retired.end());

    // retire restarts the timer when the next table arrives.
    if (retired.empty())
        stopTimer();
}
}
