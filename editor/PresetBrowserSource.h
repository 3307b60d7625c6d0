#pragma once

#include <nesk_family/nesk_family.h>

/**
    The preset browser's view of the preset store: every callback of the
    browser's source filled from the store, in its one index space (factory
    presets first, then the user's files).

    The panel hands in what belongs to it: `presetsChanged`, run after a load and
    after a rescan (to show the new name and refresh the browser); `savePreset`,
    which writes the current sound under a name and category key; and `saveAs`,
    which asks for a new name. The store must outlive the source.
*/
ui::PresetBrowser::Source makePresetBrowserSource (dv::presets::Manager& store,
                                                   std::function<void()> presetsChanged,
                                                   std::function<void (const juce::String& name, const juce::String& category)> savePreset,
                                                   std::function<void()> saveAs);
