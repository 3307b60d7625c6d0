/*
 * Fills the box either from a flat list or from headed sections, then binds it through attach.
 * attach sets the tooltip and creates the framework attachment only when the parameter exists.
 */
namespace ui
{
    AttachedChoice::AttachedChoice (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID,
                                    const juce::StringArray& items, const juce::String& tooltip)
        : parameterId (parameterID)
    {
        addItemList (items, 1);
        attach (parameters, parameterID, tooltip);
    }

    AttachedChoice::AttachedChoice (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID,
                                    const std::vector<Section>& sections, const juce::String& tooltip)
        : parameterId (parameterID)
    {
        int id = 1;

        for (const auto& section : sections)
        {
            if (section.heading.isNotEmpty())
                addSectionHeading (section.heading);

            for (const auto& item : section.items)
            {
                if (item.isNotEmpty())
                    addItem (item, id);

                // The ID advances even for a skipped empty item, so IDs stay tied to position:
                // items A, empty, C under one heading get IDs 1 and 3.
                ++id;
            }
        }

        attach (parameters, parameterID, tooltip);
    }

    AttachedChoice::~AttachedChoice()
    {
        // The binding is dropped first, before the box's members and base are torn down.
        attachment.reset();
    }

    void AttachedChoice::attach (juce::AudioProcessorValueTreeState& parameters, const juce::String& parameterID,
                                 const juce::String& tooltip)
    {
        setTooltip (tooltip);

        // The framework's attachment asserts on an ID it cannot find.
        if (parameters.getParameter (parameterID) != nullptr)
            attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (parameters, parameterID, *this);
    }
}
