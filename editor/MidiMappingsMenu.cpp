/*
 * Arms or disarms MIDI learn and builds, shows and answers the menu of learnt mappings. Mappings
 * are keyed by channel and controller number; listMappings turns the keys back into channel and
 * controller number, and item n of the menu stands for the n-th listed mapping. The list is taken
 * when the menu opens and kept with the answer handler, so the answer indexes the list the user
 * saw.
 */
#include "MidiMappingsMenu.h"

namespace
{
    int keyOf (const dv::MidiLearn::Mapping& mapping)
    {
        // Channel 1 to 16 and controller 0 to 127 give one key. Channel 2, controller 7 gives 128
        // + 7 = 135, and listMappings turns 135 back into 135 / 128 + 1 = 2 and 135 % 128 = 7.
        return (mapping.channel - 1) * 128 + mapping.cc;
    }
}

void MidiMappingsMenu::setLearning (dv::MidiLearn& learn, bool armed)
{
    learn.armed.store (armed);
    // Clears any half-finished learn so that the next one starts from nothing.
    learn.pendingParameter.store (-1);
    learn.pendingKey.store (-1);
    learn.statusText.clear();
}

std::vector<MidiMappingsMenu::Mapping> MidiMappingsMenu::listMappings (const dv::MidiLearn& learn)
{
    std::vector<Mapping> listed;

    for (const auto& [key, id] : learn.mappings)
        listed.push_back ({ key / 128 + 1, key % 128, id });

    return listed;
}

juce::PopupMenu MidiMappingsMenu::createMenu (const std::vector<Mapping>& listed, const juce::AudioProcessorValueTreeState& tree)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (listed.empty() ? "No MIDI mappings yet" : "MIDI mappings (click one to remove it)");

    for (size_t i = 0; i < listed.size(); ++i)
        menu.addItem ((int) i + 1, dv::MidiLearn::describe (listed[i], tree));

    if (! listed.empty())
    {
        menu.addSeparator();
        menu.addItem (clearAllItemID, "Clear all mappings");
    }

    return menu;
}

void MidiMappingsMenu::itemChosen (dv::MidiLearn& learn, const std::vector<Mapping>& listed, int itemID)
{
    if (itemID == clearAllItemID)
    {
        learn.mappings.clear();
    }
    else if (itemID >= 1 && itemID <= (int) listed.size())
    {
        const auto& chosen = listed[(size_t) itemID - 1];
        const auto found = learn.mappings.find (keyOf (chosen));

        // Removed only while that controller still maps to the listed parameter.
        if (found != learn.mappings.end() && found->second == chosen.parameterID)
            learn.mappings.erase (found);
    }
    else
    {
        // A 0 or out-of-range answer leaves the mappings as they are and reports no change.
        return;
    }

    learn.mappingsChanged (true);
}

void MidiMappingsMenu::show (dv::MidiLearn& learn, juce::Component& button, juce::Component& panel)
{
    createMenu (listMappings (learn), learn.parameterTree)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button), answerHandler (learn, panel));
}

std::function<void (int)> MidiMappingsMenu::answerHandler (dv::MidiLearn& learn, juce::Component& panel)
{
    juce::Component::SafePointer<juce::Component> owner (&panel);

    // The SafePointer turns null once the panel is deleted. `learn` is captured by reference and
    // must outlive the menu.
    return [&learn, owner, listed = listMappings (learn)] (int itemID)
    {
        if (owner != nullptr)
            itemChosen (learn, listed, itemID);
    };
}
