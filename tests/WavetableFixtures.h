#pragma once

#include <nesk_family/nesk_family_core.h>
#include "TemporaryHome.h"
#include <cmath>
#include <iostream>
#include <sstream>

/*  Wavetable files the tests write themselves: through the framework's writers
    (WAV, AIFF, FLAC, Ogg Vorbis), or byte by byte as RIFF "WAVE" files whose
    chunks and sizes the test controls, lies included. */
namespace wavetable_fixtures
{
    constexpr double twoPi = 2.0 * M_PI;

    /** A folder of its own under the temporary folder, removed at the end. */
    struct Folder : TemporaryFolder
    {
        Folder() : TemporaryFolder ("kovra-wavetables") {}
    };

    using ::CapturedErrors;

    /** `length` samples of sine with the given period, starting at phase 0. */
    inline std::vector<float> sine (int length, double period, float amplitude = 0.8f)
    {
        std::vector<float> x ((size_t) length);
        for (int n = 0; n < length; ++n)
            x[(size_t) n] = amplitude * (float) std::sin (twoPi * n / period);
        return x;
    }

    /** Writes channels through one of the framework's formats. */
    inline bool writeAudio (const juce::File& file, juce::AudioFormat& format,
                            const std::vector<std::vector<float>>& channels, int bits, double rate = 48000.0)
    {
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);
        if (! stream->openedOk())
            return false;

        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), rate, (unsigned int) channels.size(), bits, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();

        std::vector<const float*> pointers;
        for (const auto& c : channels)
            pointers.push_back (c.data());
        return writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels.front().size());
    }

    inline bool writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, int bits = 16)
    {
        juce::WavAudioFormat format;
        return writeAudio (file, format, channels, bits);
    }

    /** One RIFF chunk: id, data, and a size to declare in place of the true one. */
    struct Chunk
    {
        juce::String id;
        juce::MemoryBlock data;
        juce::int64 declaredSize = -1;
    };

    inline juce::MemoryBlock littleEndian (const void* data, size_t bytes)
    {
        return juce::MemoryBlock (data, bytes);   // the machines this runs on are little-endian
    }

    inline Chunk fmtChunk (int format, int channels, int bits, int rate = 48000)
    {
        juce::MemoryOutputStream out;
        out.writeShort ((short) format);
        out.writeShort ((short) channels);
        out.writeInt (rate);
        out.writeInt (rate * channels * bits / 8);
        out.writeShort ((short) (channels * bits / 8));
        out.writeShort ((short) bits);
        return { "fmt ", out.getMemoryBlock() };
    }

    inline Chunk floatData (const std::vector<float>& samples)
    {
        return { "data", littleEndian (samples.data(), samples.size() * 4) };
    }

    inline Chunk pcm16Data (const std::vector<float>& samples)
    {
        std::vector<int16_t> values;
        for (auto x : samples)
            values.push_back ((int16_t) std::lround (juce::jlimit (-1.0f, 1.0f, x) * 32767.0f));
        return { "data", littleEndian (values.data(), values.size() * 2) };
    }

    /** Interleaved 16-bit samples of several channels, each rounded on its own. */
    inline Chunk pcm16Interleaved (const std::vector<std::vector<float>>& channels)
    {
        std::vector<int16_t> values;
        for (size_t n = 0; n < channels.front().size(); ++n)
            for (const auto& c : channels)
                values.push_back ((int16_t) std::lround (juce::jlimit (-1.0f, 1.0f, c[n]) * 32767.0f));
        return { "data", littleEndian (values.data(), values.size() * 2) };
    }

    inline Chunk textChunk (const char* id, const juce::String& text)
    {
        return { id, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) };
    }

    /** A RIFF "WAVE" file made of the chunks in order, odd sizes padded. */
    inline void writeRiff (const juce::File& file, const std::vector<Chunk>& chunks)
    {
        juce::MemoryOutputStream body;
        body.write ("WAVE", 4);
        for (const auto& c : chunks)
        {
            body.write (c.id.toRawUTF8(), 4);
            body.writeInt ((int) (uint32_t) (c.declaredSize >= 0 ? c.declaredSize : (juce::int64) c.data.getSize()));
            body.write (c.data.getData(), c.data.getSize());
            if (c.data.getSize() % 2 != 0)
                body.writeByte (0);
        }

        juce::MemoryOutputStream whole;
        whole.write ("RIFF", 4);
        whole.writeInt ((int) body.getDataSize());
        whole.write (body.getData(), body.getDataSize());
        file.replaceWithData (whole.getData(), whole.getDataSize());
    }

    /** A file the instrument could have written: a float WAV with its "dvwt"
        description and the frames as the data chunk. */
    inline juce::String describedTable (const juce::File& file, const std::vector<float>& frames,
                                        const juce::String& attributes, bool withFingerprint = true)
    {
        const auto data = floatData (frames);
        const auto print = dv::wavetable::fingerprintOf (data.data.getData(), data.data.getSize());
        const auto description = "<DrelvaneWavetable " + attributes
                               + (withFingerprint ? " fingerprint=\"" + print + "\"" : juce::String()) + "/>";
        writeRiff (file, { fmtChunk (3, 1, 32), textChunk ("dvwt", description), data });
        return print;
    }
}
