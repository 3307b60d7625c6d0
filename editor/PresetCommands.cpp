#include "PresetCommands.h"
#include "PresetBrowserSource.h"

namespace
{
    const juce::String nameEditor { "name" }, categoryBox { "category" };
}

PresetCommands::PresetCommands (dv::presets::Manager& s, juce::Component& o, std::function<void()> changedCallback)
    : store (s), owner (o), presetsChanged (std::move (changedCallback))
{
}

PresetCommands::~PresetCommands() = default;

int PresetCommands::steppedIndex (int current, int count, int step)
{
    if (count <= 0)
        return -1;

    const auto from = juce::jmax (current, 0) % count;
    return ((from + step) % count + count) % count;
}

void PresetCommands::step (int direction)
{
    const auto count = (int) store.factory.size() + store.userFiles.size();
    const auto index = steppedIndex (store.current, count, direction);

    if (index >= 0)
        store.loadPreset (index);

    changed();
}

void PresetCommands::showSaveDialog()
{
    const bool factoryCurrent = juce::isPositiveAndBelow (store.current, (int) store.factory.size());
    const auto defaultName = store.currentName + (factoryCurrent ? " copy" : "");

    saveDialog = std::make_unique<juce::AlertWindow> ("Save Preset", "Name your preset:",
                                                      juce::MessageBoxIconType::NoIcon, &owner);
    saveDialog->addTextEditor (nameEditor, defaultName, {});

    const auto& categories = store.config.categories;

    if (! categories.empty())
    {
        juce::StringArray labels;
        int selected = 0;

        for (size_t i = 0; i < categories.size(); ++i)
        {
            labels.add (categories[i].label);

            if (categories[i].key == store.currentCategory)
                selected = (int) i;
        }

        saveDialog->addComboBox (categoryBox, labels, "Category:");
        saveDialog->getComboBoxComponent (categoryBox)->setSelectedItemIndex (selected, juce::dontSendNotification);
    }

    saveDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    saveDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    juce::WeakReference<PresetCommands> commands (this);
    saveDialog->enterModalState (true, juce::ModalCallbackFunction::create ([commands] (int result)
    {
        if (commands != nullptr)
            commands->saveDialogFinished (result);
    }), false);
}

void PresetCommands::saveDialogFinished (int result)
{
    if (saveDialog == nullptr)
        return;

    saveDialog->setVisible (false);

    if (result != 1)
        return;

    const auto name = saveDialog->getTextEditorContents (nameEditor).trim();
    juce::String category;

    if (auto* box = saveDialog->getComboBoxComponent (categoryBox))
        if (const auto selected = box->getSelectedItemIndex(); juce::isPositiveAndBelow (selected, (int) store.config.categories.size()))
            category = store.config.categories[(size_t) selected].key;

    if (name.isEmpty())
        return;

    // A name that leaves no file name goes straight to the writer, which refuses
    // it: there is nothing to replace.
    if (dv::presets::Manager::namesAFile (name) && store.fileForName (name).existsAsFile())
    {
        juce::WeakReference<PresetCommands> commands (this);
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Replace Preset?",
                                            "A preset called \"" + name + "\" already exists. Replace it?",
                                            "Replace", "Cancel", &owner,
                                            juce::ModalCallbackFunction::create ([commands, name, category] (int answer)
        {
            if (commands != nullptr && answer == 1)
                commands->savePreset (name, category);
        }));
        return;
    }

    savePreset (name, category);
}

bool PresetCommands::savePreset (const juce::String& name, const juce::String& category)
{
    const bool saved = store.savePreset (name, category);

    if (! saved)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Couldn't Save Preset",
                                                "The preset couldn't be written to:\n" + store.getUserPresetFolder().getFullPathName(),
                                                {}, &owner);

    changed();
    return saved;
}

ui::PresetBrowser::Source PresetCommands::makeBrowserSource()
{
    juce::WeakReference<PresetCommands> commands (this);

    return makePresetBrowserSource (store,
        [commands] { if (commands != nullptr) commands->changed(); },
        [commands] (const juce::String& name, const juce::String& category) { if (commands != nullptr) commands->savePreset (name, category); },
        [commands] { if (commands != nullptr) commands->showSaveDialog(); });
}

void PresetCommands::changed() const
{
    if (presetsChanged)
        presetsChanged();
}
