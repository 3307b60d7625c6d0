#pragma once

#include "DrawerPage.h"
#include "FilterSketch.h"
#include "FollowerMeter.h"

/**
    The FOLLOWERS drawer: the three envelope followers, which turn the loudness
    of the audio or side-chain input into control signals for the modulation
    board. Each column chooses the source and the filter, shows the follower's
    input and output levels and its filter's response, and holds the filter
    frequency, input gain, attack and release. A help note along the bottom says
    what followers are for and how to feed them. While shown it greys the
    frequency of a follower whose filter is off.
*/
class FollowersDrawer : public DrawerPage
{
public:
    explicit FollowersDrawer (KovraProcessor& processor);
    ~FollowersDrawer() override;

    /** One follower's controls; they are children of the drawer itself. */
    struct Column
    {
        Column (KovraProcessor& processor, int index);
        ~Column();

        const int index;
        ui::AttachedChoice source, filter;
        FollowerMeter meter;
        FilterSketch sketch;
        ui::LabelledKnob freq, gain, attack, release;
        std::atomic<float>* filterValue;

        JUCE_DECLARE_NON_COPYABLE (Column)
    };

    void update() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Whether the help note shows: always, but in Vintage only while help is on. */
    static bool helpNoteShown();

    std::vector<std::unique_ptr<Column>> followers;
    std::vector<juce::Rectangle<int>> columns;
    juce::Label helpNote;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FollowersDrawer)
};
