// Prints the real-time factor (render time / audio time) of 23 held notes of
// seven operators each, for two algorithms at 1x, 2x and 4x oversampling, and
// the cost per operator-sample at the oversampled rate. The checksum of the
// output lets an optimisation show that it changed no sample.

#include <processor/KovraProcessor.h>
#include <engine/ModulationTables.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
    void set (KovraProcessor& p, const juce::String& id, float plainValue)
    {
        auto* parameter = p.parameterTree.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        p.parameterTree.getRawParameterValue (id)->store (plainValue);
    }
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    constexpr double rate = 48000.0;
    constexpr int block = 512;
    // Seconds of audio per case: 10, or the first argument (shorter runs for a profiler).
    const int seconds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 10;
    constexpr int voices = 23;
    const auto names = getAlgorithmNames();

    std::printf ("%-14s %6s %10s %12s %14s\n", "algorithm", "factor", "RTF", "ns/op-sample", "checksum");

    for (const int algorithm : { 0, 11 })
    {
        for (const int quality : { 0, 1, 2 })
        {
            KovraProcessor p;
            p.prepareToPlay (rate, block);
            set (p, "algorithm", (float) algorithm);
            set (p, "quality", (float) quality);
            set (p, "feedback", 0.3f);
            for (int n = 1; n <= 7; ++n)
            {
                const auto op = "op" + juce::String (n);
                set (p, op + "level", 0.5f);
                set (p, op + "sustain", 1.0f);
                set (p, op + "position", 0.3f);
            }

            juce::AudioBuffer<float> buffer (4, block);
            juce::MidiBuffer midi;
            for (int v = 0; v < voices; ++v)
                midi.addEvent (juce::MidiMessage::noteOn (1, 40 + v * 2, (juce::uint8) 100), 0);

            const int blocks = (int) (seconds * rate / block);
            double checksum = 0.0;
            const auto start = std::chrono::steady_clock::now();
            for (int b = 0; b < blocks; ++b)
            {
                buffer.clear();
                p.processBlock (buffer, midi);
                midi.clear();
                for (int i = 0; i < block; i += 64)
                    checksum += buffer.getSample (0, i) + 0.5 * buffer.getSample (1, i);
            }
            const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

            const int factor = 1 << quality;
            const double operatorSamples = (double) blocks * block * factor * voices * 7;
            std::printf ("%-14s %5dx %10.4f %12.2f %14.6f\n", names[algorithm].toRawUTF8(), factor,
                         elapsed / seconds, elapsed * 1.0e9 / operatorSamples, checksum);
        }
    }
    return 0;
}
