#include "KovraEditor.h"
#include "../processor/KovraProcessor.h"

KovraEditor::KovraEditor (KovraProcessor& p)
    : AudioProcessorEditor (p)
{
    ui::familyMenuHeadingsEverywhere() = true;
    ui::setVintageCharacter (applyVintageCharacter);
    ui::setTheme (ui::savedTheme (settingsName));
    ui::helpIsShown = ui::savedHelp (settingsName);
    lookAndFeel->lookAndFeel.applyPalette();

    parameterList = std::make_unique<juce::GenericAudioProcessorEditor> (p);
    addAndMakeVisible (*parameterList);
    setResizable (true, true);
    setSize (900, 600);
}

KovraEditor::~KovraEditor() = default;

// The processor's editor is defined here, beside the editor, so that the
// processor itself never includes the user interface.
juce::AudioProcessorEditor* KovraProcessor::createEditor()
{
    return new KovraEditor (*this);
}

void KovraEditor::applyVintageCharacter (ui::Palette& palette)
{
    palette.disabledAlpha = 0.5f;
    palette.dimmedPinAlpha = 0.5f;
    palette.printedMenuHeadings = true;
    palette.ledMeters = true;
    palette.lcdFields = true;
}

void KovraEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void KovraEditor::resized()
{
    parameterList->setBounds (getLocalBounds());
}
