#pragma once

#include "DrawerPage.h"

/**
    The VOICE drawer: how notes become voices. Voice mode and unison with
    glide, detune, width and spread; the vibrato; the pitch-bend range and MPE
    with its per-note bend range. While shown it greys what has no effect in the
    current settings: detune and width with one voice per note, glide in Poly,
    the note bend range with MPE off.
*/
class VoiceDrawer : public DrawerPage
{
public:
    explicit VoiceDrawer (KovraProcessor& processor);
    ~VoiceDrawer() override;

    void update() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    ui::AttachedChoice voiceMode, unison;
    ui::LabelledKnob glide, detune, width, spread;
    ui::AttachedToggle vibratoOn, vibratoWheel;
    ui::LabelledKnob vibratoRate, vibratoDepth, vibratoFade;
    ui::AttachedChoice bendRange, mpeBendRange;
    ui::AttachedToggle mpe;
    juce::Label noteBendLabel, rangeLabel, modeLabel, unisonLabel;

    /** The three sections' areas, left to right, as the last layout left them. */
    std::array<juce::Rectangle<int>, 3> sections;

private:
    std::atomic<float>* unisonValue;
    std::atomic<float>* voiceModeValue;
    std::atomic<float>* mpeValue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoiceDrawer)
};
