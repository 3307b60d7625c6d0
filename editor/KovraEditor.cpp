#include "KovraEditor.h"
#include "../boards/PatchBay.h"
#include "../processor/KovraProcessor.h"

KovraEditor::KovraEditor (KovraProcessor& p)
    : AudioProcessorEditor (p)
{
    ui::familyMenuHeadingsEverywhere() = true;
    ui::setVintageCharacter (applyVintageCharacter);
    ui::setTheme (ui::savedTheme (settingsName));
    ui::helpIsShown = ui::savedHelp (settingsName);
    lookAndFeel->lookAndFeel.applyPalette();

    patchBay = std::make_unique<PatchBay> (p);
    addAndMakeVisible (*patchBay);
    parameterList = std::make_unique<juce::GenericAudioProcessorEditor> (p);
    addAndMakeVisible (*parameterList);

    // The boards keep their size; the list below them takes what the window leaves.
    const auto width = boardWidth + 2 * margin, top = boardHeight + 2 * margin;
    setResizable (true, true);
    setResizeLimits (width, top + 120, 4 * width, 4 * (top + 120));
    setSize (width, top + 300);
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
    auto area = getLocalBounds();
    auto boards = area.removeFromTop (boardHeight + 2 * margin);
    patchBay->setBounds (boards.withSizeKeepingCentre (boardWidth, boardHeight));
    parameterList->setBounds (area);
}
