/*
 * Builds the follower drawer's three columns, one per envelope follower, each bound to that
 * follower's parameters through the processor's parameter tree. Each column's controls are added
 * straight to the drawer, which lays them out over the column rectangles it computes in resized().
 * The drawer reads the same column rectangles in paint() to draw the plates. On each update() call
 * the drawer re-checks the help note's visibility and greys a follower's frequency knob while its
 * filter is off.
 */
#include "FollowersDrawer.h"
#include "../engine/EnvelopeFollower.h"
#include "../processor/KovraProcessor.h"

namespace
{
    // Builds a follower parameter's ID from that follower's prefix plus the field name, so every
    // column reaches its own set of parameters.
    juce::String followerId (int index, const char* field)
    {
        return EnvelopeFollower::idPrefix (index) + field;
    }
}

// The sketch and filterValue both hold the raw atomic values from the parameter tree. They read
// the live parameter with no listener, and the tree owns the atomics.
FollowersDrawer::Column::Column (KovraProcessor& processor, int followerIndex)
    : index (followerIndex),
      source (processor.parameterTree, followerId (followerIndex, "Source"),
              juce::StringArray { "In + Sidechain", "Input", "Sidechain", "Input L", "Input R", "Sidechain L", "Sidechain R" },
              "Which audio input this follower listens to"),
      filter (processor.parameterTree, followerId (followerIndex, "Filter"),
              juce::StringArray { "Off", "Low-pass", "High-pass", "Band-pass" },
              "Follow only part of the sound (e.g. low-pass for a kick drum)"),
      meter (processor.followers[(size_t) followerIndex]),
      sketch (*processor.parameterTree.getRawParameterValue (followerId (followerIndex, "Filter")),
              *processor.parameterTree.getRawParameterValue (followerId (followerIndex, "Freq"))),
      freq (processor.parameterTree, followerId (followerIndex, "Freq"), "Freq", "Filter frequency"),
      gain (processor.parameterTree, followerId (followerIndex, "Gain"), "Gain", "Input gain before the detector"),
      attack (processor.parameterTree, followerId (followerIndex, "Attack"), "Attack", "How fast the follower rises"),
      release (processor.parameterTree, followerId (followerIndex, "Release"), "Release", "How fast the follower falls"),
      filterValue (processor.parameterTree.getRawParameterValue (followerId (followerIndex, "Filter")))
{
}

// Defined here so the member types are complete where the destructor is compiled.
FollowersDrawer::Column::~Column() = default;

//==============================================================================
FollowersDrawer::FollowersDrawer (KovraProcessor& p)
    : DrawerPage (p)
{
    // The three columns get indices 0 to 2. Each index picks its parameter IDs, its processor
    // follower and its column rectangle.
    for (int i = 0; i < 3; ++i)
    {
        // Each column lives in a unique_ptr, so its controls keep their address as the vector
        // grows.
        auto& c = *followers.emplace_back (std::make_unique<Column> (processor, i));

        for (auto* child : std::initializer_list<juce::Component*> { &c.source, &c.filter, &c.meter, &c.sketch,
                                                                     &c.freq, &c.gain, &c.attack, &c.release })
            addAndMakeVisible (*child);
    }

    helpNote.setText ("Followers turn the loudness of incoming audio into control signals for the pins on the board; "
                      "they don't make sound themselves. Standalone: choose your audio input under Options and un-mute it. "
                      "In a DAW: route another track to Kovra FM-1's side-chain input.",
                      juce::dontSendNotification);
    helpNote.setJustificationType (juce::Justification::topLeft);
    helpNote.setColour (juce::Label::textColourId, ui::palette().slot (5));
    helpNote.setFont (ui::fonts::legend (13.5f, false));
    addAndMakeVisible (helpNote);
    // The starting visibility follows the theme and help in use; update() then keeps it current.
    helpNote.setVisible (helpNoteShown());
}

FollowersDrawer::~FollowersDrawer()
{
    // Destroys the columns from the last one back to the first.
    while (! followers.empty())
        followers.pop_back();
}

bool FollowersDrawer::helpNoteShown()
{
    // With any theme other than Vintage this is true. With Vintage it follows the shared help
    // switch.
    return ui::themeInUse != ui::ThemeName::Vintage || ui::helpIsShown;
}

//==============================================================================
void FollowersDrawer::update()
{
    helpNote.setVisible (helpNoteShown());

    // The filter choice's raw value is its index, and index 0 is "Off". Freq is greyed only while
    // the filter is off.
    for (auto& c : followers)
        setGreyed (c->freq, truncated (c->filterValue->load(), -1000, 1000) == 0);
}

//==============================================================================
void FollowersDrawer::paint (juce::Graphics& g)
{
    // The columns vector is empty until the first resized(), so before that nothing is painted.
    for (auto& c : followers)
        if (juce::isPositiveAndBelow (c->index, (int) columns.size()))
            paintPlatedColumn (g, columns[(size_t) c->index], "FOLLOWER " + juce::String (c->index + 1), ui::palette().slot (20));
}

void FollowersDrawer::resized()
{
    const auto w = getWidth(), h = getHeight();
    // The help note takes a band of up to 40 px at the bottom. For h = 292 the note sits at y 254
    // and is 36 px tall.
    const auto band = juce::jmin (h, 40);
    helpNote.setBounds (4, h - band + 2, juce::jmax (w - 8, 0), juce::jmax (band - 4, 0));

    // The columns get the height above the band, less a gap of up to 4 px. For h = 292 that gives
    // 252 − 4 = 248.
    const auto ch = (h - band) - juce::jmin (h - band, 4);
    columns = columnsAcross (w, ch, 3, 12);

    for (auto& column : followers)
    {
        auto& c = *column;
        auto area = belowHeaderPlate (columns[(size_t) c.index]);
        const auto iw = area.getWidth();

        auto row = area.removeFromTop (22);
        // The source box takes half the width less 2, held within 0..iw. For iw = 300 the source
        // is 148 wide, then a 4 px gap, then 148 for the filter.
        c.source.setBounds (row.removeFromLeft (juce::jlimit (0, iw, iw / 2 - 2)));
        row.removeFromLeft (4);
        c.filter.setBounds (row);
        area.removeFromTop (4);

        auto display = area.removeFromTop (54);
        c.sketch.setBounds (display.removeFromRight (juce::jmin (iw, 150)));
        display.removeFromRight (6);
        c.meter.setBounds (display);
        area.removeFromTop (4);

        // Four knobs share the width with three 4 px gaps. For iw = 400, kw = 97 and the knobs
        // start at 0, 101, 202 and 303, so the last one ends at 400.
        const auto kw = juce::jmax (0, (iw - 12) / 4);
        const auto knob = [&] (int x) { return juce::Rectangle<int> (area.getX() + x, area.getY(), kw, area.getHeight()); };
        c.freq.setBounds (knob (0));
        c.gain.setBounds (knob (kw + 4));
        c.attack.setBounds (knob (2 * (kw + 4)));
        c.release.setBounds (knob (3 * kw + 12));
    }
}
