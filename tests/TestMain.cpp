#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test program runs with the framework initialised, as the plug-in does.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
