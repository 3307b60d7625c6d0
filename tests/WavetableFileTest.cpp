#include <gtest/gtest.h>
#include "WavetableAnalysis.h"
#include "WavetableFixtures.h"

#include <time.h>

using namespace dv::wavetable;
using namespace wavetable_fixtures;
using wavetable_analysis::harmonics;

namespace
{
    const juce::String notAudio = "This file isn't an audio file this plug-in can read (use WAV, AIFF or FLAC).";
    const juce::String tooLong = "This file is too long for a wavetable: use single cycles, or up to 256 frames of 2048 samples.";
    const juce::String tooShort = "This file is too short to hold a cycle.";

    /** Magnitude of harmonic k of one 2048-sample frame. */
    double harmonic (const WavetableFrames& frames, int frame, int k)
    {
        return std::abs (harmonics (frames.data.data() + (size_t) frame * 2048)[(size_t) k]);
    }

    /** The CPU time the calling thread has used, in seconds. Other programs
        holding the cores do not add to it, as they add to the time on the clock. */
    double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    int peakOf (const WavetableFrames& frames, int frame)
    {
        int peak = 0;
        for (int i = 0; i < 2048; ++i)
            peak = std::max (peak, std::abs ((int) frames.data[(size_t) frame * 2048 + (size_t) i]));
        return peak;
    }

    /** The harmonic that carries the most of a frame's energy, and its share. */
    std::pair<int, double> strongestHarmonic (const WavetableFrames& frames, int frame)
    {
        const auto h = harmonics (frames.data.data() + (size_t) frame * 2048);
        double total = 0.0, best = 0.0;
        int k = 0;
        for (size_t i = 1; i < h.size(); ++i)
        {
            total += std::norm (h[i]);
            if (std::norm (h[i]) > best)
            {
                best = std::norm (h[i]);
                k = (int) i;
            }
        }
        return { k, total > 0.0 ? best / total : 0.0 };
    }

    WavetableFrames untouched()
    {
        WavetableFrames f;
        f.name = "before";
        f.frames = 3;
        f.data.assign (3 * 2048, 7);
        return f;
    }

    void expectUntouched (const WavetableFrames& f)
    {
        EXPECT_EQ (f.name, "before");
        EXPECT_EQ (f.frames, 3);
        EXPECT_EQ (f.data, std::vector<int16_t> (3 * 2048, 7));
        EXPECT_TRUE (f.prepared.empty());
    }
}

TEST (WavetableFile, FingerprintIsFnv1a64InSixteenHexDigits)
{
    EXPECT_EQ (fingerprintOf ("", 0), "fnv1a64-cbf29ce484222325");
    EXPECT_EQ (fingerprintOf ("abc", 3), "fnv1a64-e71fa2190541574b");
    // a hash with a leading zero keeps all sixteen digits
    for (int i = 0; i < 100000; ++i)
    {
        const auto text = fingerprintOf (&i, sizeof (i));
        ASSERT_EQ (text.length(), 24) << text;
    }
}

// Files of every format the reader takes, each with what it must give: the
// number of frames and the harmonic each frame is made of.
TEST (WavetableFile, FormatsAndLayoutsBecomeSingleCycleFrames)
{
    Folder folder;
    const auto cycle = sine (2048, 2048.0);
    const std::vector<float> silence (2048, 0.0f);
    std::vector<float> inverted;
    for (auto x : cycle)
        inverted.push_back (-x);

    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    juce::WavAudioFormat wav;

    struct Case
    {
        const char* file;
        juce::AudioFormat* format;
        std::vector<std::vector<float>> channels;
        int bits;
        int frames;        // expected frame count
        int harmonic;      // the harmonic every frame holds
        double purity;     // least share of the energy in it
    };

    const std::vector<Case> cases {
        { "mono.wav", &wav, { cycle }, 16, 1, 1, 0.999999 },
        { "float.wav", &wav, { cycle }, 32, 1, 1, 0.999999 },
        { "mono.aiff", &aiff, { cycle }, 16, 1, 1, 0.999999 },
        { "mono.flac", &flac, { cycle }, 24, 1, 1, 0.999999 },
        { "mono.ogg", &ogg, { sine (2048 * 8, 2048.0) }, 16, 8, 1, 0.99 },    // lossy
        // channels are averaged: a sine beside silence is that sine, opposites cancel
        { "left.wav", &wav, { cycle, silence }, 16, 1, 1, 0.999999 },
        // the framework's buffer read takes two channels only: the sine is in the sixth
        { "six.wav", &wav, { silence, silence, silence, silence, silence, cycle }, 16, 1, 1, 0.999999 },
        { "six.flac", &flac, { silence, silence, silence, silence, silence, cycle }, 16, 1, 1, 0.999999 },
        // two periods of a 2048-sample wave in 4096 samples: the even harmonics cut it
        { "two periods.wav", &wav, { sine (4096, 2048.0) }, 16, 2, 1, 0.999999 },
        // 8192 samples of a 1024-sample period: the length rule takes 2048, the spectrum 1024
        { "eight.wav", &wav, { sine (8192, 1024.0) }, 16, 8, 1, 0.999999 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto file = folder.file (c.file);
        ASSERT_TRUE (writeAudio (file, *c.format, c.channels, c.bits));

        WavetableFrames frames;
        frames.author = "kept";
        const auto result = readWavetableFile (file, frames, 64);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        EXPECT_EQ (frames.name, file.getFileNameWithoutExtension());
        EXPECT_EQ (frames.author, "kept") << "only the name, the count and the samples are set";
        ASSERT_EQ (frames.frames, c.frames);
        ASSERT_EQ (frames.data.size(), (size_t) c.frames * 2048);

        for (int f = 0; f < c.frames; ++f)
        {
            EXPECT_EQ (peakOf (frames, f), 32767) << "each frame peaks at full scale";
            const auto [k, share] = strongestHarmonic (frames, f);
            EXPECT_EQ (k, c.harmonic);
            EXPECT_GT (share, c.purity);
        }
    }

    // Channels that are exact opposites sample for sample average to silence.
    const auto file = folder.file ("opposite.wav");
    writeRiff (file, { fmtChunk (1, 2, 16), pcm16Interleaved ({ cycle, inverted }) });
    WavetableFrames frames;
    ASSERT_TRUE (readWavetableFile (file, frames, 64).wasOk());
    ASSERT_EQ (frames.frames, 1);
    EXPECT_EQ (frames.data, std::vector<int16_t> (2048, 0));
}

TEST (WavetableFile, LongFilesAreSpreadEvenlyOverTheirCycles)
{
    Folder folder;

    // 256 cycles of 2048 samples; cycle i carries its number in the strength of
    // its second harmonic, which survives the frame's own scaling.
    std::vector<float> x;
    for (int i = 0; i < 256; ++i)
        for (int n = 0; n < 2048; ++n)
            x.push_back (0.5f * (float) std::sin (twoPi * n / 2048.0) + 0.4f * (float) i / 255.0f * (float) std::sin (2.0 * twoPi * n / 2048.0));

    const auto file = folder.file ("long.wav");
    ASSERT_TRUE (writeWav (file, { x }, 32));

    const auto cycleOf = [] (const WavetableFrames& frames, int frame)
    {
        return (int) std::lround (harmonic (frames, frame, 2) / harmonic (frames, frame, 1) * 0.5 / 0.4 * 255.0);
    };

    struct Case { int maxFrames, frames; std::vector<std::pair<int, int>> frameAndCycle; };
    const Case cases[] {
        // (P - 1) j / (F - 1) rounded: 255 j / 63 for 64 frames
        { 64, 64, { { 0, 0 }, { 1, 4 }, { 2, 8 }, { 16, 65 }, { 31, 125 }, { 62, 251 }, { 63, 255 } } },
        { 256, 256, { { 0, 0 }, { 100, 100 }, { 255, 255 } } },
        { 1000, 256, { { 255, 255 } } },
        { 0, 1, { { 0, 0 } } },
        // 255 j / 2: 127.5 rounds to the even 128
        { 3, 3, { { 0, 0 }, { 1, 128 }, { 2, 255 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.maxFrames);
        WavetableFrames frames;
        ASSERT_TRUE (readWavetableFile (file, frames, c.maxFrames).wasOk());
        ASSERT_EQ (frames.frames, c.frames);
        for (const auto& [frame, cycle] : c.frameAndCycle)
            EXPECT_EQ (cycleOf (frames, frame), cycle) << "frame " << frame;
    }
}

TEST (WavetableFile, ClmChunkGivesTheCycleLength)
{
    Folder folder;
    const auto x = sine (8192, 1024.0);

    struct Case { juce::String chunkText; int frames; int harmonic; };
    const Case cases[] {
        { "<!>1024 01000000 wavetable", 8, 1 },
        { "<!>2048", 4, 2 },                  // used unchanged: two periods a frame
        { "<!> +4096", 2, 4 },
        { "<!>12", 8, 1 },                    // below 16: the length and the spectrum decide
        { "<!>9000", 8, 1 },                  // longer than the file: the same
        { "<!>abc", 8, 1 },                   // no digits: 0
        { "2048 no marker", 8, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chunkText);
        const auto file = folder.file ("clm.wav");
        writeRiff (file, { fmtChunk (1, 1, 16), textChunk ("clm ", c.chunkText), pcm16Data (x) });

        WavetableFrames frames;
        ASSERT_TRUE (readWavetableFile (file, frames, 64).wasOk());
        ASSERT_EQ (frames.frames, c.frames);
        EXPECT_EQ (strongestHarmonic (frames, 0).first, c.harmonic);
    }

    // The marker is found at any byte offset, not only at chunk boundaries, and
    // a chunk whose text lacks the marker does not end the search.
    const auto file = folder.file ("odd offset.wav");
    const char list[] = "?clm \x10\0\0\0<!>2048";
    writeRiff (file, { fmtChunk (1, 1, 16), { "junk", juce::MemoryBlock ("xclm ....nothing here", 21) },
                       { "LIST", juce::MemoryBlock (list, sizeof (list) - 1) }, pcm16Data (x) });
    WavetableFrames frames;
    ASSERT_TRUE (readWavetableFile (file, frames, 64).wasOk());
    EXPECT_EQ (frames.frames, 4);
}

TEST (WavetableFile, ClmCycleNearAMillionSamplesIsReadInSeconds)
{
    // A prime cycle length goes through the direct transform, one sine period long.
    Folder folder;
    const int c = 999983;
    const auto file = folder.file ("prime.wav");
    writeRiff (file, { fmtChunk (1, 1, 16), textChunk ("clm ", "<!>" + juce::String (c)), pcm16Data (sine (c + 100, c)) });

    // The reading runs on this thread alone: its CPU time is the work it took.
    const auto start = threadCpuSeconds();
    WavetableFrames frames;
    ASSERT_TRUE (readWavetableFile (file, frames, 64).wasOk());
    const auto seconds = threadCpuSeconds() - start;

    ASSERT_EQ (frames.frames, 1);
    const auto [k, share] = strongestHarmonic (frames, 0);
    EXPECT_EQ (k, 1);
    EXPECT_GT (share, 0.99999);
    // About 2 s of CPU time on a desktop core; a reading gone quadratic in the
    // cycle's length would take hundreds of times that.
    EXPECT_LT (seconds, 10.0) << "seconds of CPU time";
}

TEST (WavetableFile, RefusalsCarryTheirMessagesAndChangeNothing)
{
    Folder folder;
    folder.file ("notes.txt").replaceWithText ("not audio at all");
    folder.file ("text.wav").replaceWithText ("RIFF but not really a wave file");
    ASSERT_TRUE (writeWav (folder.file ("long.wav"), { std::vector<float> (1048577, 0.1f) }));
    ASSERT_TRUE (writeWav (folder.file ("longest.wav"), { sine (1048576, 2048.0) }));
    ASSERT_TRUE (writeWav (folder.file ("short.wav"), { sine (15, 15.0) }));
    ASSERT_TRUE (writeWav (folder.file ("shortest.wav"), { sine (16, 16.0) }));

    struct Case { const char* file; juce::String message; };
    const Case cases[] {
        { "notes.txt", notAudio },
        { "text.wav", notAudio },
        { "missing.wav", notAudio },
        { "long.wav", tooLong },
        { "short.wav", tooShort },
        { "longest.wav", {} },
        { "shortest.wav", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        auto frames = untouched();
        const auto result = readWavetableFile (folder.file (c.file), frames, 64);

        if (c.message.isEmpty())
        {
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
            continue;
        }

        EXPECT_EQ (result.getErrorMessage(), c.message);
        expectUntouched (frames);
    }
}

// Damaged and hostile files: each is refused or read with silence where it is
// damaged, with one "Drelvane: " line, and nothing is asked of memory beyond
// what the file's real length can need.
TEST (WavetableFile, HostileFilesGiveOneReportEach)
{
    Folder folder;
    const auto cycle = sine (2048, 2048.0);
    auto poisoned = cycle;
    poisoned[10] = std::numeric_limits<float>::quiet_NaN();
    poisoned[20] = std::numeric_limits<float>::infinity();
    poisoned[30] = -std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        std::vector<Chunk> chunks;
        juce::String message;     // empty: read
        const char* reportPart;
    };

    const std::vector<Case> cases {
        { "zero channels", { fmtChunk (1, 0, 16), pcm16Data (cycle) }, notAudio, "as a wavetable" },
        { "4 GB data", { fmtChunk (1, 1, 16), { "data", pcm16Data (cycle).data, 0xFFFFFFFFll } }, tooLong, "as a wavetable" },
        { "4 GB of wide frames", { fmtChunk (3, 64, 32), { "data", floatData (cycle).data, 0xFFFFFFF0ll } }, tooLong, "as a wavetable" },
        { "2000 channels", { fmtChunk (3, 2000, 32), floatData (cycle) }, notAudio, "as a wavetable" },
        { "data that lies", { fmtChunk (1, 1, 16), { "data", pcm16Data (cycle).data, 900000 * 2 } }, {}, "fewer samples" },
        { "not numbers", { fmtChunk (3, 1, 32), floatData (poisoned) }, {}, "3 samples that are not numbers" },
        { "no fmt", { pcm16Data (cycle) }, notAudio, "as a wavetable" },
        { "12-bit samples", { fmtChunk (1, 1, 12), pcm16Data (cycle) }, notAudio, "as a wavetable" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.file (juce::String (c.name) + ".wav");
        writeRiff (file, c.chunks);

        TableRead read;
        read.frames = untouched();
        juce::Result result = juce::Result::ok();
        juce::StringArray lines;
        {
            CapturedErrors errors;
            result = readTable (file, read, 64);
            lines = errors.lines();
        }

        if (c.message.isNotEmpty())
        {
            EXPECT_EQ (result.getErrorMessage(), c.message);
            expectUntouched (read.frames);
        }
        else
        {
            ASSERT_TRUE (result.wasOk());
            ASSERT_GE (read.frames.frames, 1);
            ASSERT_EQ (read.frames.data.size(), (size_t) read.frames.frames * 2048);
        }

        if (juce::String (c.reportPart).isEmpty())
        {
            EXPECT_EQ (lines.size(), 0) << lines.joinIntoString ("\n");
            continue;
        }
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[0].startsWith ("Drelvane: ")) << lines[0];
        EXPECT_TRUE (lines[0].contains (c.reportPart)) << lines[0];
    }

    // The samples that were not numbers are silence; the rest is the sine.
    TableRead read;
    CapturedErrors quiet;
    ASSERT_TRUE (readTable (folder.file ("not numbers.wav"), read, 64).wasOk());
    EXPECT_EQ (strongestHarmonic (read.frames, 0).first, 1);
    EXPECT_GT (strongestHarmonic (read.frames, 0).second, 0.999);
}

// The instrument's own description chunk: stored frames come back exactly while
// their fingerprint matches; otherwise the file is read as audio.
TEST (WavetableFile, DescribedTablesComeBackAsStored)
{
    Folder folder;
    std::vector<float> stored;
    for (int f = 0; f < 3; ++f)
        for (int n = 0; n < 2048; ++n)
            stored.push_back ((float) std::sin (twoPi * (f + 1) * n / 2048.0) * 0.5f + (n == 7 ? 1.5f : 0.0f));

    const auto file = folder.file ("described.wav");
    const juce::String v2 = "version=\"2\" name=\"Stored\" author=\"Ann\" comment=\"c\" era=\"1.5\" pitchOffset=\"-12\" "
                            "family=\"Mine\" frames=\"3\" source=\"desk\"";

    struct Case
    {
        const char* name;
        juce::String attributes;
        bool fingerprint;
        int status;
        int frames;
        bool lineExpected;
        juce::String noticePart;
    };
    const Case cases[] {
        { "16-bit", v2, true, TableRead::storedFrames, 3, false, {} },
        { "prepared", v2 + " prepared=\"1\"", true, TableRead::storedPrepared, 3, false, {} },
        { "built-in", v2 + " builtIn=\"Glass Bits\" builtInIndex=\"30\"", true, TableRead::builtInReference, 0, false, {} },
        { "wrong built-in name", v2 + " builtIn=\"Glass\" builtInIndex=\"30\"", true, TableRead::storedFrames, 3, false, {} },
        { "the user entry", v2 + " builtIn=\"User\" builtInIndex=\"32\"", true, TableRead::storedFrames, 3, false, {} },
        { "version 1", "version=\"1\" name=\"Old\" author=\"Bob\" pitchOffset=\"5\"", true, TableRead::audio, 3, false, {} },
        { "changed", v2, false, TableRead::audio, 3, true, "has been changed since it was saved" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        describedTable (file, stored, c.attributes, c.fingerprint);
        if (! c.fingerprint)
        {
            // a fingerprint that no longer matches its samples
            writeRiff (file, { fmtChunk (3, 1, 32),
                               textChunk ("dvwt", "<DrelvaneWavetable " + v2 + " fingerprint=\"fnv1a64-0000000000000000\"/>"),
                               floatData (stored) });
        }

        TableRead read;
        juce::StringArray lines;
        {
            CapturedErrors errors;
            ASSERT_TRUE (readTable (file, read, 64).wasOk());
            lines = errors.lines();
        }

        EXPECT_EQ (read.status, c.status);
        EXPECT_EQ (lines.size(), c.lineExpected ? 1 : 0);
        EXPECT_TRUE (c.noticePart.isEmpty() ? read.notice.isEmpty() : read.notice.contains (c.noticePart)) << read.notice;
        if (c.lineExpected)
        {
            EXPECT_EQ (lines[0], "Drelvane: " + read.notice);
        }

        if (c.status == TableRead::builtInReference)
        {
            EXPECT_EQ (read.builtInIndex, 30);
            EXPECT_EQ (read.frames.frames, 0);
            continue;
        }

        EXPECT_EQ (read.frames.frames, c.frames);
        if (c.status == TableRead::storedPrepared)
        {
            EXPECT_EQ (read.frames.prepared, stored);
            EXPECT_TRUE (read.frames.data.empty());
        }
        if (c.status == TableRead::storedFrames)
        {
            ASSERT_EQ (read.frames.data.size(), stored.size());
            EXPECT_EQ (read.frames.data[1], (int16_t) std::nearbyint (stored[1] * 32767.0));
            EXPECT_EQ (read.frames.data[7], 32767) << "a stored value above 1 saturates";
        }

        if (juce::String (c.name) == "version 1")
        {
            EXPECT_EQ (read.frames.name, "Old");
            EXPECT_EQ (read.frames.author, "Bob");
            EXPECT_EQ (read.frames.pitchOffset, 0) << "version-2 attributes are not read from version 1";
            EXPECT_EQ (read.info.extras.size(), 0) << "nor copied into the details";
            continue;
        }

        EXPECT_EQ (read.frames.name, "Stored");
        EXPECT_EQ (read.frames.author, "Ann");
        EXPECT_EQ (read.frames.comment, "c");
        EXPECT_EQ (read.frames.family, "Mine");
        EXPECT_EQ (read.frames.pitchOffset, -12);
        EXPECT_FLOAT_EQ (read.info.era, 1.5f);
        EXPECT_EQ (read.frames.details.size(), 1);
        EXPECT_EQ (read.frames.details["source"], "desk") << "unknown attributes become details, \"frames\" does not";
    }

    // More stored frames than a slot keeps: the audio reading, thinned out, with a notice.
    std::vector<float> many;
    for (int f = 0; f < 100; ++f)
        for (int n = 0; n < 2048; ++n)
            many.push_back (0.5f * (float) std::sin (twoPi * n / 2048.0));
    describedTable (file, many, "version=\"2\"");

    TableRead read;
    CapturedErrors errors;
    ASSERT_TRUE (readTable (file, read, 64).wasOk());
    EXPECT_EQ (read.status, TableRead::audio);
    EXPECT_EQ (read.frames.frames, 64);
    EXPECT_EQ (read.notice, "\"described.wav\" has 100 frames; this instrument keeps 64, so it is thinned out evenly.");
    EXPECT_EQ (errors.lines().size(), 0);
}

// Mutated copies of good files: every reading ends in one of the three refusals
// or in well-formed frames, without a crash and in bounded time.
TEST (WavetableFile, FuzzedFilesAreRefusedOrReadWhole)
{
    Folder folder;
    const auto cycle = sine (4096, 2048.0);

    std::vector<juce::MemoryBlock> seeds;
    const auto seedOf = [&] (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        seeds.push_back (block);
    };

    writeRiff (folder.file ("a.wav"), { fmtChunk (1, 2, 16), textChunk ("clm ", "<!>2048 0000"), pcm16Data (cycle) });
    seedOf (folder.file ("a.wav"));
    describedTable (folder.file ("b.wav"), cycle, "version=\"2\" prepared=\"1\" name=\"x\"");
    seedOf (folder.file ("b.wav"));
    juce::AiffAudioFormat aiff;
    ASSERT_TRUE (writeAudio (folder.file ("c.aiff"), aiff, { cycle }, 16));
    seedOf (folder.file ("c.aiff"));
    describedTable (folder.file ("d.wav"), cycle, "version=\"2\" builtIn=\"Glass Bits\" builtInIndex=\"30\" source=\"desk\"");
    seedOf (folder.file ("d.wav"));

    const juce::StringArray messages { notAudio, tooLong, tooShort };
    juce::Random random (12345);
    int read = 0, refused = 0;
    CapturedErrors quiet;

    for (int i = 0; i < 300; ++i)
    {
        const auto& seed = seeds[(size_t) i % seeds.size()];
        juce::MemoryBlock bytes (seed);
        auto* data = static_cast<uint8_t*> (bytes.getData());

        // A few bytes of the header region changed, now and then the tail cut off.
        const int changes = 1 + random.nextInt (6);
        for (int k = 0; k < changes; ++k)
        {
            const int at = random.nextInt (random.nextBool() ? juce::jmin (160, (int) bytes.getSize()) : (int) bytes.getSize());
            data[at] = random.nextBool() ? (uint8_t) random.nextInt (256) : (uint8_t) (random.nextBool() ? 0xFF : 0x00);
        }
        if (random.nextInt (5) == 0)
            bytes.setSize ((size_t) random.nextInt ((int) bytes.getSize()));

        const auto file = folder.file (i % 4 == 2 ? "fuzz.aiff" : "fuzz.wav");
        file.replaceWithData (bytes.getData(), bytes.getSize());

        TableRead result;
        const auto outcome = readTable (file, result, 64);
        if (outcome.failed())
        {
            EXPECT_TRUE (messages.contains (outcome.getErrorMessage())) << outcome.getErrorMessage();
            ++refused;
            continue;
        }

        ++read;
        if (result.status == TableRead::builtInReference)
            continue;
        ASSERT_GE (result.frames.frames, 1);
        ASSERT_LE (result.frames.frames, 64);
        const auto samples = (size_t) result.frames.frames * 2048;
        ASSERT_TRUE (result.frames.data.size() == samples || result.frames.prepared.size() == samples);

        // Whatever came out can be rendered.
        const auto table = buildWavetable (result.frames);
        ASSERT_NE (table, nullptr);
        for (auto v : table->samples)
            ASSERT_TRUE (std::isfinite (v));
    }

    EXPECT_GT (read, 50);
    EXPECT_GT (refused, 10);
}
