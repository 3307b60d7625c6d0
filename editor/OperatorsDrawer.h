#pragma once

#include "DrawerPage.h"
#include "WaveformView.h"

/**
    The OPERATORS drawer: the seven operators side by side, one strip each with
    the wavetable menu and its LOAD button, a view of the frame being read, the
    Ratio / Fixed switch, the sync menu, the tuning, position and pan knobs, the
    level fader with a live level bar and a small view of the operator's
    envelope. While shown it colours each strip as a carrier or a modulator,
    swaps the ratio and fixed-frequency knobs, greys the pan of modulators and
    keeps the "User" entries named after the loaded tables.

    LOAD imports a user wavetable into the operator's slot: an audio file cut
    into frames, or a file the instrument wrote, taken back exactly while its
    fingerprint matches.
*/
class OperatorsDrawer : public DrawerPage
{
public:
    explicit OperatorsDrawer (KovraProcessor& processor);
    ~OperatorsDrawer() override;

    /** One operator's controls; they are children of the drawer itself. */
    struct Strip
    {
        Strip (KovraProcessor& processor, int index);
        ~Strip();

        const int index;
        ui::AttachedChoice wave;
        juce::TextButton load;
        WaveformView waveform;
        ui::AttachedChoice ratioMode;
        std::unique_ptr<ui::AttachedChoice> sync;     // none for operator 7
        ui::LabelledKnob ratio, freq, fine, position, pan;
        ui::Fader level;
        ui::EnvelopeDisplay envelope;
        /** The level bar as it decays. */
        float meterLevel = 0.0f;
        std::atomic<float>* waveValue;
        std::atomic<float>* fixedValue;

        JUCE_DECLARE_NON_COPYABLE (Strip)
    };

    void update() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Opens the file chooser that imports a wavetable into operator `index` (0 to 6;
        any other index does nothing, here and in loadFile). */
    void loadWavetable (int index);

    /** Imports a file into operator `index`'s slot and switches its wave to it, or
        tells the user why it could not. */
    void loadFile (int index, const juce::File& file);

    /** The menu item of the "User" entry. */
    static constexpr int userItemId = dv::wavetable::userTableIndex + 1;

    std::vector<std::unique_ptr<Strip>> strips;
    /** The chooser of the latest LOAD press. */
    std::unique_ptr<juce::FileChooser> chooser;
    juce::Label noSyncLabel;
    std::vector<juce::Rectangle<int>> columns;

private:
    void nameUserEntries();
    void switchWave (int index, int wave);

    int shownTablesGeneration = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OperatorsDrawer)
};
