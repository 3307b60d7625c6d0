namespace dv
{
MidiLearn::MidiLearn (juce::AudioProcessor& owner, const juce::String& name,
                      juce::AudioProcessorValueTreeState& tree)
    : processor (owner), applicationName (name), parameterTree (tree)
{
    for (auto& entry : controllerTable)
        entry.store (-1);

    for (auto* parameter : processor.getParameters())
    {
        parameters.add (parameter);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        rawValues.push_back (ranged != nullptr ? tree.getRawParameterValue (ranged->paramID) : nullptr);
        parameter->addListener (this);
    }

    rebuildControllerTable();
    startTimer (50);
}

MidiLearn::~MidiLearn()
{
    stopTimer();
    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

void MidiLearn::parameterGestureChanged (int, bool) {}

void MidiLearn::timerCallback() {}

void MidiLearn::setUnassignable (const juce::StringArray& ids)
{
    unassignable = ids;

    for (auto it = mappings.begin(); it != mappings.end();)
        it = unassignable.contains (it->second) ? mappings.erase (it) : std::next (it);

    rebuildControllerTable();
}

void MidiLearn::rebuildControllerTable()
{
    for (auto& entry : controllerTable)
        entry.store (-1);

    for (const auto& [key, id] : mappings)
    {
        if (key < 0 || key >= tableSize)
            continue;

        for (int i = 0; i < parameters.size(); ++i)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]))
                if (ranged->paramID == id)
                    controllerTable[(size_t) key].store (i);
    }
}
}
