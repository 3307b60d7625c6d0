namespace dv::wavetable
{
namespace wavefile
{
namespace
{
    const char* const notAudioMessage = "This file isn't an audio file this plug-in can read (use WAV, AIFF or FLAC).";
    const char* const tooLongMessage = "This file is too long for a wavetable: use single cycles, or up to 256 frames of 2048 samples.";
    const char* const tooShortMessage = "This file is too short to hold a cycle.";

    constexpr int shortestCycle = 16;
    constexpr int chunkSearchBytes = 65536;
    constexpr int storedFrameBytes = frameSamples * 4;

    // The framework's WAV and AIFF readers step through a fixed buffer a whole
    // frame at a time and never finish a frame wider than that buffer; files
    // with more channels than any real recording are refused before that.
    constexpr int maxChannels = 64;

    juce::String quoted (const juce::File& file)
    {
        return "\"" + file.getFileName() + "\"";
    }

    /** 64-bit FNV-1a, fed in pieces. */
    struct Fnv1a64
    {
        uint64_t value = 0xCBF29CE484222325ull;

        void add (const void* data, size_t numBytes) noexcept
        {
            const auto* bytes = static_cast<const uint8_t*> (data);
            for (size_t i = 0; i < numBytes; ++i)
                value = (value ^ bytes[i]) * 0x100000001B3ull;
        }

        juce::String text() const
        {
            return "fnv1a64-" + juce::String::toHexString ((juce::int64) value).paddedLeft ('0', 16);
        }
    };

    /** num / den (both non-negative, den > 0) rounded to the nearest integer, halves to even. */
    juce::int64 roundedQuotient (juce::int64 num, juce::int64 den) noexcept
    {
        const auto q = num / den, r = num % den;
        if (2 * r > den || (2 * r == den && (q & 1) != 0))
            return q + 1;
        return q;
    }

    /** The cycle length a "clm " chunk gives ("<!>" and a decimal number within its
        text), looked for at any byte offset of the file's first 64 kB; 0 when none. */
    juce::int64 cycleLengthFromChunk (const juce::File& file)
    {
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return 0;

        juce::HeapBlock<char> bytes (chunkSearchBytes);
        const int n = in.read (bytes.get(), chunkSearchBytes);

        for (int j = 0; j + 13 <= n; ++j)
        {
            if (std::memcmp (bytes.get() + j, "clm ", 4) != 0)
                continue;

            const int textLength = juce::jmin (n - j, 40) - 8;
            const char* text = bytes.get() + j + 8;
            int length = 0;
            while (length < textLength && text[length] != 0)
                ++length;

            if (length < 3 || std::memcmp (text, "<!>", 3) != 0)
                continue;

            int i = 3;
            while (i < length && text[i] == ' ')
                ++i;

            bool negative = false;
            if (i < length && (text[i] == '-' || text[i] == '+'))
                negative = text[i++] == '-';

            // Reading saturates far above any usable length, which is refused later.
            juce::int64 value = 0;
            for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
                value = juce::jmin ((juce::int64) 1 << 40, value * 10 + (text[i] - '0'));

            return negative ? -value : value;
        }

        return 0;
    }

    int cycleLengthFromFileLength (juce::int64 length) noexcept
    {
        if (length <= 4096)
            return (int) length;

        for (int c : { 2048, 1024, 512, 256 })
            if (length % c == 0)
                return c;

        return 2048;
    }

    /** The cycle divided by the common divisor of its strong harmonics, when that
        leaves a whole cycle of at least 16 samples: a file holding several periods
        of one wave is cut at the wave's own period. */
    int shorterTruePeriod (const float* samples, int c)
    {
        const auto spectrum = spectrumOfCycle (samples, c, false);

        const auto power = [] (std::complex<float> x)
        {
            if (! std::isfinite (x.real()) || ! std::isfinite (x.imag()))
                return std::numeric_limits<double>::infinity();
            return (double) x.real() * x.real() + (double) x.imag() * x.imag();
        };

        double total = 0.0;
        for (size_t k = 1; k < spectrum.size(); ++k)
            total += power (spectrum[k]);

        int g = 0;
        for (size_t k = 1; k < spectrum.size(); ++k)
            if (power (spectrum[k]) > 0.001 * total)
                g = std::gcd (g, (int) k);

        return g >= 2 && c % g == 0 && c / g > 15 ? c / g : c;
    }

    /** One 2048-sample frame resampled from a cycle of c samples, its peak at 32767.
        A cycle of numbers too large for the transform is scaled down first, which
        leaves the same shape. */
    void frameFromCycle (const float* cycle, int c, int16_t* out)
    {
        auto resample = [c] (const float* source)
        {
            return synthesise (spectrumOfCycle (source, c, false));
        };

        auto y = resample (cycle);
        float p = 0.0f;
        for (auto v : y)
            p = std::isfinite (v) ? juce::jmax (p, std::abs (v)) : std::numeric_limits<float>::infinity();

        if (! std::isfinite (p))
        {
            float largest = 0.0f;
            for (int i = 0; i < c; ++i)
                largest = juce::jmax (largest, std::abs (cycle[i]));

            std::vector<float> scaled (cycle, cycle + c);
            for (auto& v : scaled)
                v /= largest;

            y = resample (scaled.data());
            p = 0.0f;
            for (auto v : y)
                p = std::isfinite (v) ? juce::jmax (p, std::abs (v)) : std::numeric_limits<float>::infinity();
        }

        if (! (p > 0.0f) || ! std::isfinite (p))
            return;

        for (int i = 0; i < frameSamples; ++i)
            out[i] = (int16_t) std::nearbyint ((double) y[(size_t) i] / (double) p * 32767.0);
    }

    /** Walks the chunks of a RIFF "WAVE" file: an id of 4 bytes, a little-endian
        size, the data and a pad byte after data of odd size. */
    struct RiffChunks
    {
        explicit RiffChunks (juce::FileInputStream& stream) : in (stream)
        {
            char header[12] {};
            valid = in.openedOk() && in.read (header, 12) == 12
                     && std::memcmp (header, "RIFF", 4) == 0 && std::memcmp (header + 8, "WAVE", 4) == 0;
        }

        /** Reads the next chunk's header; false at the end of the file. */
        bool next (char (&id)[4], uint32_t& size)
        {
            if (! valid || in.getPosition() >= in.getTotalLength() || in.read (id, 4) != 4)
                return false;

            uint8_t sizeBytes[4] {};
            size = in.read (sizeBytes, 4) == 4 ? juce::ByteOrder::littleEndianInt (sizeBytes) : 0;
            return true;
        }

        /** Moves past the data of a chunk whose header was just read; false when
            that would leave the file. */
        bool skip (uint32_t size)
        {
            const auto distance = (juce::int64) size + (size & 1);
            if (distance == 0)
                return true;
            const auto target = in.getPosition() + distance;
            return target <= in.getTotalLength() && in.setPosition (target);
        }

        /** Walks to the first chunk with this id; leaves the stream at its data. */
        bool find (const char* wanted, uint32_t& size)
        {
            char id[4] {};
            while (next (id, size))
            {
                if (std::memcmp (id, wanted, 4) == 0)
                    return true;
                if (! skip (size))
                    return false;
            }
            return false;
        }

        juce::FileInputStream& in;
        bool valid = false;
    };

    /** A description is read only up to its document element's start, and never
        from a text over 65,535 bytes, the most a description chunk holds. */
    dv::guarded::XmlLimits descriptionLimits()
    {
        dv::guarded::XmlLimits limits;
        limits.maxBytes = 65535;
        return limits;
    }

    void readDescription (const juce::XmlElement& element, TableInfo& info)
    {
        static const juce::StringArray known { "version", "name", "author", "comment", "era", "frames", "pitchOffset",
                                               "family", "prepared", "builtIn", "builtInIndex", "fingerprint" };

        // Texts that are shown, stored and reported keep no control characters.
        const auto text = [&element] (const char* name) { return dv::guarded::cleanText (element.getStringAttribute (name)); };

        info.version = element.getIntAttribute ("version", 1);
        info.name = text ("name");
        info.author = text ("author");
        info.comment = text ("comment");
        info.era = (float) element.getDoubleAttribute ("era", -1.0);

        if (info.version > 1)
        {
            info.pitchOffset = element.getIntAttribute ("pitchOffset", 0);
            info.family = text ("family");
            info.prepared = element.getIntAttribute ("prepared", 0) == 1;
            info.builtIn = element.getStringAttribute ("builtIn");
            info.builtInIndex = element.getIntAttribute ("builtInIndex", -1);
            info.fingerprint = element.getStringAttribute ("fingerprint");
        }

        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (! known.contains (element.getAttributeName (i)))
                info.extras.set (element.getAttributeName (i), dv::guarded::cleanText (element.getAttributeValue (i)));
    }

    void copyMetadata (const TableInfo& info, WavetableFrames& frames)
    {
        frames.pitchOffset = info.pitchOffset;
        frames.family = info.family;
        frames.author = info.author;
        frames.comment = info.comment;
        frames.details = info.extras;
        if (info.name.isNotEmpty())
            frames.name = info.name;
    }

    /** The stored frames of a file whose fingerprint was checked: F x 2048 floats. */
    void decodeStoredFrames (const juce::MemoryBlock& block, int count, bool prepared, WavetableFrames& frames)
    {
        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        const auto samples = (size_t) count * (size_t) frameSamples;
        frames.frames = count;

        auto sample = [bytes] (size_t i) { return littleEndianFloat (bytes + 4 * i); };

        if (prepared)
        {
            frames.prepared.resize (samples);
            for (size_t i = 0; i < samples; ++i)
                frames.prepared[i] = sample (i);
            return;
        }

        // A stored value outside -1..1 saturates; one that is not a number is silence.
        frames.data.resize (samples);
        for (size_t i = 0; i < samples; ++i)
        {
            const auto x = sample (i);
            frames.data[i] = std::isfinite (x) ? (int16_t) juce::jlimit (-32768.0, 32767.0, std::nearbyint ((double) x * 32767.0))
                                               : (int16_t) 0;
        }
    }
}
}

juce::String fingerprintOf (const void* data, size_t numBytes)
{
    wavefile::Fnv1a64 hash;
    hash.add (data, numBytes);
    return hash.text();
}

juce::Result readWavetableFile (const juce::File& file, WavetableFrames& frames, int maxFrames)
{
    using namespace wavefile;

    // Only a regular file is opened: a pipe or a device would hold the panel up.
    if (dv::guarded::checkFile (file))
        return juce::Result::fail (notAudioMessage);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > (unsigned int) maxChannels)
        return juce::Result::fail (notAudioMessage);

    // The same readers divide by the frame's size in bytes and decode only whole
    // bytes of 8 to 32 bits: any other sample size in an uncompressed file is refused.
    const auto formatName = reader->getFormatName();
    const bool uncompressed = formatName.startsWith ("WAV") || formatName.startsWith ("AIFF");
    const auto bits = reader->bitsPerSample;
    if (uncompressed && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return juce::Result::fail (notAudioMessage);

    const auto L = reader->lengthInSamples;
    if (L > maxFileSamples)
        return juce::Result::fail (tooLongMessage);
    if (L < shortestCycle)
        return juce::Result::fail (tooShortMessage);

    // Uncompressed files whose header promises more than the file holds are read
    // with silence where the samples are missing.
    if (uncompressed && L * (juce::int64) reader->numChannels * (juce::int64) (bits / 8) > file.getSize())
        dv::report (quoted (file) + " holds fewer samples than its header says; the missing ones are read as silence");

    // All channels averaged into one, a block at a time.
    const int channels = (int) reader->numChannels;
    constexpr int blockSize = 4096;
    std::vector<float> mono ((size_t) L), block ((size_t) channels * blockSize);
    std::vector<float*> pointers ((size_t) channels);
    for (int ch = 0; ch < channels; ++ch)
        pointers[(size_t) ch] = block.data() + (size_t) ch * blockSize;

    juce::int64 notNumbers = 0;
    for (juce::int64 start = 0; start < L; start += blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) blockSize, L - start);
        std::fill (block.begin(), block.end(), 0.0f);
        reader->read (pointers.data(), channels, start, n);

        for (int i = 0; i < n; ++i)
        {
            double sum = 0.0;
            for (int ch = 0; ch < channels; ++ch)
            {
                const auto v = pointers[(size_t) ch][i];
                if (std::isfinite (v))
                    sum += v;
                else
                    ++notNumbers;
            }
            mono[(size_t) (start + i)] = (float) (sum / channels);
        }
    }
    reader.reset();

    if (notNumbers > 0)
        dv::report (quoted (file) + " holds " + juce::String (notNumbers) + " samples that are not numbers; they are read as 0");

    auto c = cycleLengthFromChunk (file);
    if (c < shortestCycle || c > L)
        c = shorterTruePeriod (mono.data(), cycleLengthFromFileLength (L));

    const auto P = L / c;
    const int F = (int) juce::jmin ((juce::int64) juce::jmax (maxFrames, 1), P, (juce::int64) maxFileFrames);

    std::vector<int16_t> data ((size_t) F * frameSamples, 0);
    for (int j = 0; j < F; ++j)
    {
        const auto s = F == 1 ? 0 : roundedQuotient ((P - 1) * j, F - 1);
        frameFromCycle (mono.data() + s * c, (int) c, data.data() + (size_t) j * frameSamples);
    }

    frames.name = dv::guarded::cleanText (file.getFileNameWithoutExtension());
    frames.frames = F;
    frames.data = std::move (data);
    return juce::Result::ok();
}

TableInfo readTableInfo (const juce::File& file)
{
    juce::String refusal;
    return readTableInfo (file, refusal);
}

TableInfo readTableInfo (const juce::File& file, juce::String& refusal)
{
    TableInfo info;
    refusal = {};

    if (dv::guarded::checkFile (file))
        return info;

    juce::FileInputStream in (file);
    wavefile::RiffChunks chunks (in);

    char id[4] {};
    uint32_t size = 0;

    while (chunks.next (id, size))
    {
        // Only the first description of a readable size counts; larger ones are
        // passed over like any other chunk.
        if (std::memcmp (id, "dvwt", 4) == 0 && size < 65536)
        {
            juce::HeapBlock<char> bytes ((size_t) size + 1, true);
            const int got = juce::jmax (0, in.read (bytes.get(), (int) size));
            const bool readable = got > 0 && bytes[0] != 0 && juce::CharPointer_UTF8::isValidString (bytes.get(), got);
            const auto text = readable ? juce::String::fromUTF8 (bytes.get(), got) : juce::String();

            // Only the document element is read: a description is no more than one
            // element's attributes. One that is turned away (rather than merely
            // damaged) is named, so that the import can say why it went unused.
            dv::guarded::Problem problem;

            if (auto element = dv::guarded::parseXml (text, wavefile::descriptionLimits(), true, problem);
                element != nullptr && element->getTagName().equalsIgnoreCase (infoTag.toString()))
                wavefile::readDescription (*element, info);
            else if (problem.isRefusal())
                refusal = problem.reason;

            break;
        }

        if (! chunks.skip (size))
            break;
    }

    return info;
}

juce::Result readTable (const juce::File& file, TableRead& read, int maxFrames)
{
    using namespace wavefile;

    juce::String refusal;
    read.info = readTableInfo (file, refusal);
    read.status = TableRead::audio;
    read.builtInIndex = -1;
    read.notice = {};

    const auto& info = read.info;
    const int limit = juce::jlimit (1, maxFileFrames, maxFrames);
    bool changed = false;

    if (info.version >= 2 && info.fingerprint.isNotEmpty())
    {
        bool matches = false;
        juce::int64 count = 0;
        juce::MemoryBlock stored;

        juce::FileInputStream in (file);
        RiffChunks chunks (in);
        uint32_t size = 0;

        if (chunks.find ("data", size)
             && size > 0 && size % storedFrameBytes == 0
             && in.getPosition() + (juce::int64) size <= in.getTotalLength())
        {
            // The hash runs over the chunk in pieces; the bytes are kept only when
            // they can be used, so a large chunk costs no more memory than a small one.
            count = size / storedFrameBytes;
            const bool keep = count <= limit;
            if (keep)
                stored.setSize (size);

            Fnv1a64 hash;
            juce::HeapBlock<char> piece (65536);
            juce::int64 done = 0;

            while (done < size)
            {
                const int wanted = (int) juce::jmin ((juce::int64) 65536, (juce::int64) size - done);
                const int got = in.read (piece.get(), wanted);
                if (got != wanted)
                    break;
                hash.add (piece.get(), (size_t) got);
                if (keep)
                    std::memcpy (static_cast<char*> (stored.getData()) + done, piece.get(), (size_t) got);
                done += got;
            }

            matches = done == (juce::int64) size && hash.text() == info.fingerprint;
        }

        if (matches && count > limit)
        {
            read.notice = "\"" + file.getFileName() + "\" has " + juce::String (count) + " frames; this instrument keeps "
                        + juce::String (limit) + ", so it is thinned out evenly.";
        }
        else if (matches)
        {
            const auto& tables = getWavetables();

            if (info.builtIn.isNotEmpty() && info.builtInIndex != userTableIndex
                 && juce::isPositiveAndBelow (info.builtInIndex, (int) tables.size())
                 && tables[(size_t) info.builtInIndex].name == info.builtIn)
            {
                read.status = TableRead::builtInReference;
                read.builtInIndex = info.builtInIndex;
                copyMetadata (info, read.frames);
                return juce::Result::ok();
            }

            read.status = info.prepared ? TableRead::storedPrepared : TableRead::storedFrames;
            read.frames.name = file.getFileNameWithoutExtension();
            decodeStoredFrames (stored, (int) count, info.prepared, read.frames);
            copyMetadata (info, read.frames);
            return juce::Result::ok();
        }
        else
        {
            read.notice = "\"" + file.getFileName() + "\" has been changed since it was saved (its samples no longer "
                          "match the fingerprint it was written with), so its samples are loaded as audio.";
            changed = true;
        }
    }

    if (refusal.isNotEmpty())
    {
        read.notice = "\"" + file.getFileName() + "\" carries a description this instrument does not read (" + refusal
                      + "), so its samples are loaded as audio.";
        changed = true;
    }

    read.status = TableRead::audio;
    auto result = readWavetableFile (file, read.frames, maxFrames);
    copyMetadata (info, read.frames);

    // One line for the file: a changed file that cannot be read as audio either
    // is reported by the reason nothing was loaded.
    if (result.failed())
        dv::report ("couldn't load " + quoted (file) + " as a wavetable: " + result.getErrorMessage());
    else if (changed)
        dv::report (read.notice);

    return result;
}
}
