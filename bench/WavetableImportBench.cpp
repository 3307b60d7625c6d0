// Prints how long the message thread spends importing user wavetables: reading
// files of many frames, a cycle of about a million samples, rendering a slot's
// table and writing its entry into the state.
#include <processor/KovraProcessor.h>
#include <chrono>
#include <cstdio>

namespace
{
    using Clock = std::chrono::steady_clock;

    // Runs the work `runs` times and returns the shortest wall time in seconds, since other work
    // on the machine can only lengthen a run. With zero runs it returns the starting 1.0e9.
    template <typename Work>
    double bestOf (int runs, Work&& work)
    {
        double best = 1.0e9;
        for (int i = 0; i < runs; ++i)
        {
            const auto start = Clock::now();
            work();
            best = std::min (best, std::chrono::duration<double> (Clock::now() - start).count());
        }
        return best;
    }

    // Builds a mono 16-bit PCM WAVE at 48 kHz in memory. The "fmt " chunk is 16 bytes: format 1,
    // one channel, 96000 bytes per second and a block of 2. An optional "clm " chunk holds the
    // given text, then the samples are scaled by 32767 and rounded.
    void writeWav (const juce::File& file, const std::vector<float>& samples, const juce::String& clm = {})
    {
        juce::MemoryOutputStream body;
        body.write ("WAVE", 4);
        body.write ("fmt ", 4);
        body.writeInt (16);
        body.writeShort (1);
        body.writeShort (1);
        body.writeInt (48000);
        body.writeInt (96000);
        body.writeShort (2);
        body.writeShort (16);
        if (clm.isNotEmpty())
        {
            const auto bytes = (int) clm.getNumBytesAsUTF8();
            body.write ("clm ", 4);
            body.writeInt (bytes);
            body.write (clm.toRawUTF8(), (size_t) bytes);
            // RIFF chunks start on even offsets, so odd-length text gets one pad byte that the
            // size field does not count. For example, "<!>999983" is 9 bytes and gets one pad
            // byte.
            if (bytes % 2 != 0)
                body.writeByte (0);
        }
        body.write ("data", 4);
        // The data size is two bytes per sample; the int cast limits it to about a billion
        // samples.
        body.writeInt ((int) samples.size() * 2);
        for (auto x : samples)
            body.writeShort ((short) std::lround (x * 32767.0f));

        // The body is built first so that its size, counted from "WAVE", is known when the RIFF
        // header is written.
        juce::MemoryOutputStream whole;
        whole.write ("RIFF", 4);
        whole.writeInt ((int) body.getDataSize());
        whole.write (body.getData(), body.getDataSize());
        file.replaceWithData (whole.getData(), whole.getDataSize());
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    // A child name not yet taken, so earlier files are never reused; the whole folder is removed
    // at the end.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("kovra-bench", "", false);
    folder.createDirectory();

    // 256 cycles of 2048 samples, each a different mix of harmonics.
    std::vector<float> long256;
    for (int c = 0; c < 256; ++c)
        for (int n = 0; n < 2048; ++n)
        {
            const double t = 2.0 * M_PI * n / 2048.0;
            long256.push_back ((float) (0.5 * std::sin (t) + 0.3 * c / 255.0 * std::sin (7.0 * t) + 0.1 * std::sin (31.0 * t)));
        }
    const auto file256 = folder.getChildFile ("256 frames.wav");
    writeWav (file256, long256);

    // The cycle holds 999983 samples, with 17 samples more after it. The "clm " chunk carries
    // "<!>" followed by that length. The printed line reports how many frames the read produced.
    const int prime = 999983;
    std::vector<float> primeCycle ((size_t) prime + 17);
    for (size_t n = 0; n < primeCycle.size(); ++n)
        primeCycle[n] = 0.8f * (float) std::sin (2.0 * M_PI * (double) n / prime);
    const auto fileLong = folder.getChildFile ("prime cycle.wav");
    writeWav (fileLong, primeCycle, "<!>" + juce::String (prime));

    dv::wavetable::WavetableFrames frames256, frames64, framesLong;
    // The same 256-frame file is read into 256 frames and into 64 frames. The long file is read
    // only once.
    const auto read256 = bestOf (3, [&] { dv::wavetable::readWavetableFile (file256, frames256, 256); });
    const auto read64 = bestOf (3, [&] { dv::wavetable::readWavetableFile (file256, frames64, 64); });
    const auto readLong = bestOf (1, [&] { dv::wavetable::readWavetableFile (fileLong, framesLong, 64); });

    // 64 frames of 2048 samples in [-0.5, 0.5) go straight into `prepared`, from seed 1 so every
    // run renders the same data. This times a build that starts from prepared frames beside one
    // that starts from 16-bit frames.
    dv::wavetable::WavetableFrames prepared;
    prepared.name = "prepared";
    prepared.frames = 64;
    juce::Random random (1);
    for (int i = 0; i < 64 * 2048; ++i)
        prepared.prepared.push_back (random.nextFloat() - 0.5f);

    const auto build64 = bestOf (3, [&] { dv::wavetable::buildWavetable (frames64); });
    const auto buildPrepared = bestOf (3, [&] { dv::wavetable::buildWavetable (prepared); });

    KovraProcessor processor;
    // Each of the three runs sets slot 0 again with the same 64 frames, so the best time includes
    // writing the slot's entry.
    const auto set64 = bestOf (3, [&] { processor.userWavetables.set (0, frames64, true); });

    std::printf ("read 256-frame file (524288 samples) into 256 frames: %.3f s\n", read256);
    std::printf ("read the same file into 64 frames:                   %.3f s\n", read64);
    std::printf ("read one cycle of %d samples (\"clm \" chunk):     %.3f s (%d frame)\n", prime, readLong, framesLong.frames);
    std::printf ("render 64 16-bit frames into a table:                %.3f s\n", build64);
    std::printf ("render 64 prepared frames into a table:              %.3f s\n", buildPrepared);
    std::printf ("set a slot with 64 frames, entry written:            %.3f s\n", set64);

    folder.deleteRecursively();
    return 0;
}
