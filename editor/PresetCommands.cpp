#include "PresetCommands.h"
#include "PresetBrowserSource.h"
#include "SavePresetDialog.h"

namespace
{
    const juce::String nameEditor { SavePresetDialog::nameFieldName };
}

PresetCommands::PresetCommands (dv::presets::Manager& s, juce::Component& o, std::function<void()> changedCallback,
                                std::function<void (const juce::String&)> noticeCallback)
    : store (s), owner (o), presetsChanged (std::move (changedCallback)), showNotice (std::move (noticeCallback))
{
}

PresetCommands::~PresetCommands() = default;

SavePresetDialog* PresetCommands::getSaveDialog() const noexcept
{
    return saveDialog.get();
}

int PresetCommands::steppedIndex (int current, int count, int step)
{
    if (count <= 0)
        return -1;

    const auto from = juce::jmax (current, 0) % count;
    return ((from + step) % count + count) % count;
}

int PresetCommands::steppedFromPlace (int place, int count, int step)
{
    if (count <= 0)
        return -1;

    const auto landed = place + (step > 0 ? step - 1 : step);
    return (landed % count + count) % count;
}

juce::String PresetCommands::loadFailureNotice (const juce::String& name, const juce::String& problem)
{
    return "Couldn't load " + dv::compat::utf8 ("\xe2\x80\x9c") + name + dv::compat::utf8 ("\xe2\x80\x9d") + ": " + problem;
}

int PresetCommands::presetCount() const
{
    return (int) store.factory.size() + store.userFiles.size();
}

void PresetCommands::step (int direction)
{
    const auto count = presetCount();

    // A failed preset leaves the playing one in place; pressing on the same way
    // again would only try the same file, so a run of presses goes on from the
    // failure. Each press tries one preset, so a list of nothing but unreadable
    // files is walked through, never looped over. A press the other way means
    // the playing preset's neighbour.
    const bool continuesRun = failedStep.index >= 0 && failedStep.index < count && failedStep.direction == direction
                              && failedStep.current == store.current && failedStep.count == count;
    const auto lostPlace = store.placeOfLostCurrent();

    const auto index = continuesRun    ? steppedIndex (failedStep.index, count, direction)
                     : lostPlace >= 0  ? steppedFromPlace (lostPlace, count, direction)
                                       : steppedIndex (store.current, count, direction);

    if (index < 0)
    {
        changed();
        return;
    }

    const auto current = store.current;
    failedStep = {};

    if (! loadAndTell (index))
        failedStep = { index, current, count, direction };

    changed();
}

bool PresetCommands::load (int index)
{
    failedStep = {};
    const auto loaded = loadAndTell (index);
    changed();
    return loaded;
}

bool PresetCommands::loadAndTell (int index)
{
    juce::String problem;
    const auto loaded = store.loadPreset (index, &problem);

    if (loaded)
        notify ({});
    else if (problem.isNotEmpty())
        notify (loadFailureNotice (store.getPresetName (index), problem));

    return loaded;
}

juce::String PresetCommands::nameRefusal (const juce::String& trimmedName)
{
    if (dv::presets::Manager::namesAFile (trimmedName))
        return {};

    if (trimmedName.isEmpty())
        return "A preset needs a name.";

    return dv::compat::utf8 ("\xe2\x80\x9c") + trimmedName + dv::compat::utf8 ("\xe2\x80\x9d")
         + " leaves nothing to name a file with.";
}

void PresetCommands::showSaveDialog()
{
    const bool factoryCurrent = juce::isPositiveAndBelow (store.current, (int) store.factory.size());
    const auto defaultName = store.currentName + (factoryCurrent ? " copy" : "");

    juce::StringArray labels;
    int selected = 0;

    for (size_t i = 0; i < store.config.categories.size(); ++i)
    {
        labels.add (store.config.categories[i].label);

        if (store.config.categories[i].key == store.currentCategory)
            selected = (int) i;
    }

    saveDialog = std::make_unique<SavePresetDialog> (owner, defaultName, labels, selected);
    runSaveDialog();
}

void PresetCommands::runSaveDialog()
{
    juce::WeakReference<PresetCommands> commands (this);
    saveDialog->enterModalState (true, juce::ModalCallbackFunction::create ([commands] (int result)
    {
        if (commands != nullptr)
            commands->saveDialogFinished (result);
    }), false);

    // Typing replaces the whole name, the default one or one just refused.
    saveDialog->focusNameField();
}

void PresetCommands::saveDialogFinished (int result)
{
    if (saveDialog == nullptr)
        return;

    const auto name = saveDialog->getTextEditorContents (nameEditor).trim();

    // A name that leaves no file name is refused where it was typed: the dialog
    // says why and stays open with the name to correct.
    if (const auto refusal = nameRefusal (name); result == 1 && refusal.isNotEmpty())
    {
        saveDialog->setMessage (refusal + "\nName your preset:");
        runSaveDialog();
        return;
    }

    saveDialog->setVisible (false);

    if (result != 1)
        return;

    juce::String category;

    if (auto* box = saveDialog->categoryBox())
        if (const auto selected = box->getSelectedItemIndex(); juce::isPositiveAndBelow (selected, (int) store.config.categories.size()))
            category = store.config.categories[(size_t) selected].key;

    // The question names the preset as the file will: "a/b" is saved as "ab".
    if (const auto file = store.fileForName (name); file.existsAsFile())
    {
        const auto shownName = file.getFileNameWithoutExtension();
        juce::WeakReference<PresetCommands> commands (this);
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Replace Preset?",
                                            "A preset called \"" + shownName + "\" already exists. Replace it?",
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
    // Only a real write failure blames the folder.
    const auto refusal = nameRefusal (name.trim());
    const bool saved = refusal.isEmpty() && store.savePreset (name, category);

    failedStep = {};

    if (! saved)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Couldn't Save Preset",
                                                refusal.isNotEmpty() ? refusal
                                                                     : "The preset couldn't be written to:\n" + store.getUserPresetFolder().getFullPathName(),
                                                {}, &owner);

    changed();
    return saved;
}

ui::PresetBrowser::Source PresetCommands::makeBrowserSource()
{
    juce::WeakReference<PresetCommands> commands (this);

    auto source = makePresetBrowserSource (store,
        [commands] { if (commands != nullptr) commands->changed(); },
        [commands] (const juce::String& name, const juce::String& category) { if (commands != nullptr) commands->savePreset (name, category); },
        [commands] { if (commands != nullptr) commands->showSaveDialog(); });

    // Loads from the browser tell their failures as the arrows' do. A click or a
    // rescan ends a run of arrow presses past failed presets.
    source.load = [commands] (int index) { return commands != nullptr && commands->load (index); };
    source.rescan = [commands, rescan = source.rescan]
    {
        if (commands != nullptr)
            commands->failedStep = {};

        rescan();
    };
    return source;
}

void PresetCommands::changed() const
{
    if (presetsChanged)
        presetsChanged();
}

void PresetCommands::notify (const juce::String& text) const
{
    if (showNotice)
        showNotice (text);
}
