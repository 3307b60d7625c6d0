#include "KovraEditor.h"
#include "../processor/KovraProcessor.h"

KovraEditor::KovraEditor (KovraProcessor& p)
    : AudioProcessorEditor (p), parameterList (p)
{
    addAndMakeVisible (parameterList);
    setResizable (true, true);
    setSize (900, 600);
}

KovraEditor::~KovraEditor() = default;

void KovraEditor::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void KovraEditor::resized()
{
    parameterList.setBounds (getLocalBounds());
}
