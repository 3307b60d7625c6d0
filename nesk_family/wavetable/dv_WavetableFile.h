#pragma once

/*  User wavetables read from audio files.

    Any audio file the framework's basic formats read becomes a set of
    single-cycle frames of 2048 samples: the cycle length comes from a "clm "
    chunk, else from the file's length, shortened when the spectrum shows a
    shorter true period; cycles are resampled through their spectra and spread
    evenly over the file. A RIFF file may also carry this family's own "dvwt"
    description, which can hand back stored frames exactly as they were written.
    Message thread only.
*/
namespace dv::wavetable
{
    /** A user table before rendering. */
    struct WavetableFrames
    {
        juce::String name;
        int frames = 0;
        std::vector<int16_t> data;       // frames x 2048 samples, each frame peaking at 32767
        std::vector<float> prepared;     // frames x 2048 floats for tables stored ready to play; else empty
        int pitchOffset = 0;             // semitones
        juce::String family;
        juce::String author;
        juce::String comment;
        juce::StringPairArray details;
    };

    /** The description a wavetable file may carry about itself. */
    struct TableInfo
    {
        juce::String name;
        juce::String author;
        juce::String comment;
        float era = -1.0f;
        int version = 1;
        int pitchOffset = 0;             // this and the fields below only from version 2 on
        juce::String family;
        bool prepared = false;
        juce::String builtIn;
        int builtInIndex = -1;
        juce::String fingerprint;
        juce::StringPairArray extras;    // every attribute that is not one of the known ones
    };

    /** What one import of a file found. */
    struct TableRead
    {
        enum Kind { audio = 0, storedFrames = 1, storedPrepared = 2, builtInReference = 3 };

        int status = audio;              // the kind of reading that produced the frames
        WavetableFrames frames;
        TableInfo info;
        int builtInIndex = -1;           // the built-in table the file stands for, -1 when none
        juce::String notice;             // something to tell the user; empty when nothing
    };

    /** The element name of a "dvwt" description. */
    inline const juce::Identifier infoTag { "DrelvaneWavetable" };

    /** Samples of one frame. */
    constexpr int frameSamples = 2048;

    /** The most frames a file is ever cut into. */
    constexpr int maxFileFrames = 256;

    /** The longest file read, in samples per channel. */
    constexpr juce::int64 maxFileSamples = 1048576;

    /** A 32-bit float stored little-endian, as in files and slot entries. */
    inline float littleEndianFloat (const void* bytes) noexcept
    {
        const auto bits = juce::ByteOrder::littleEndianInt (bytes);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    /** Reads an audio file into at most min(maxFrames, 256) frames named after the file.
        Fails with a message for the user and leaves `frames` as it was. */
    juce::Result readWavetableFile (const juce::File& file, WavetableFrames& frames, int maxFrames);

    /** "fnv1a64-" and the 64-bit FNV-1a hash of the bytes in 16 lower-case hex digits. */
    juce::String fingerprintOf (const void* data, size_t numBytes);

    /** The "dvwt" description of a RIFF "WAVE" file; the defaults when there is none.
        Names and texts keep no control characters. */
    TableInfo readTableInfo (const juce::File& file);

    /** The same, with `refusal` saying why a description that is there was turned
        away unread (a document type declaration, an entity of its own, ...); empty
        when it was read, or is missing or merely damaged. */
    TableInfo readTableInfo (const juce::File& file, juce::String& refusal);

    /** The whole import of a file: its description, then its stored frames when their
        fingerprint still matches, else the audio reading; the description's metadata
        is copied into the frames. Failure leaves the reason in the result and one
        "Drelvane: " line on the standard error stream; a described file whose samples
        changed since it was written, or whose description is turned away unread,
        read as audio instead, gets one line and a notice too. Only regular files
        are read. */
    juce::Result readTable (const juce::File& file, TableRead& read, int maxFrames);
}
