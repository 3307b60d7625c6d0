/*
 * Builds the browser's source as lambdas that hold the store by reference, so each one reads the
 * store's state at the moment it is called.
 */
#include "PresetBrowserSource.h"

ui::PresetBrowser::Source makePresetBrowserSource (dv::presets::Manager& store,
                                                   std::function<void()> presetsChanged,
                                                   std::function<void (const juce::String&, const juce::String&)> savePreset,
                                                   std::function<void()> saveAs)
{
    // Wraps the optional callback so load and rescan can call it even when the panel passed none.
    const auto changed = [presetsChanged]
    {
        if (presetsChanged)
            presetsChanged();
    };

    const auto factoryCount = [&store] { return (int) store.factory.size(); };

    ui::PresetBrowser::Source source;
    // Factory presets take the indices below factoryCount() and user files follow, so the total is
    // their sum.
    source.count = [&store, factoryCount] { return factoryCount() + store.userFiles.size(); };
    source.name = [&store] (int i) { return store.getPresetName (i); };
    source.isFactory = [factoryCount] (int i) { return i >= 0 && i < factoryCount(); };
    source.currentIndex = [&store] { return store.current; };
    source.load = [&store, changed] (int i)
    {
        const auto loaded = store.loadPreset (i);
        // Runs whether or not the load succeeded.
        changed();
        return loaded;
    };
    source.save = [&store, savePreset]
    {
        if (savePreset)
            savePreset (store.currentName, store.currentCategory);
    };
    source.saveAs = std::move (saveAs);
    source.showFolder = [&store]
    {
        const auto folder = store.getUserPresetFolder();
        // The folder is created first, so it exists to be revealed before any user preset is
        // saved.
        folder.createDirectory();
        folder.revealToUser();
    };
    source.rescan = [&store, changed]
    {
        store.refreshUserPresets();
        changed();
    };
    source.categoryOf = [&store, factoryCount] (int i)
    {
        if (i >= 0 && i < factoryCount())
            return store.factory[(size_t) i].category;

        // With 4 factory presets, index 5 is user entry 1; an index with no user category gives an
        // empty string.
        const auto user = i - factoryCount();
        return user >= 0 && user < store.userCategories.size() ? store.userCategories[user] : juce::String();
    };
    source.categories = [&store]
    {
        std::vector<ui::PresetBrowser::Category> list;
        for (const auto& c : store.config.categories)
            list.push_back ({ c.key, c.label });
        return list;
    };
    return source;
}
