#pragma once

namespace dv::presets
{
    /** The value-tree type of a preset's extras. */
    inline const juce::Identifier extrasType { "EXTRAS" };
    /** The state-tree property that names the current preset. */
    inline const juce::Identifier presetNameProperty { "presetName" };
    /** The attribute of a preset file's root that holds its category key. */
    inline const juce::Identifier categoryAttribute { "category" };

    /** One preset: its name, category key, parameter values and extra state. */
    struct Preset
    {
        juce::String name;
        juce::String category;
        std::vector<std::pair<juce::String, float>> values;
        juce::ValueTree extras;
    };

    /** One preset category: the key stored in files and the label shown. */
    struct Category
    {
        juce::String key;
        juce::String label;
    };

    /** What an application gives the preset store. */
    struct Config
    {
        juce::String folderName;
        juce::String extension;
        juce::String rootTag;
        int version = 1;
        std::vector<Category> categories;
        std::function<bool (const juce::String&)> includes;
        std::function<juce::ValueTree()> saveExtras;
        std::function<void (const juce::ValueTree&)> loadExtras;
        std::function<void (std::vector<std::pair<juce::String, float>>&, int)> migrate;
    };

    /**
        The preset store: factory presets first, then the user's preset files,
        in one index space. Loading applies every value bit for bit where the
        parameter can hold it and reports on stderr what it cannot restore.
        Message thread only.
    */
    class Manager
    {
    public:
        using Values = std::vector<std::pair<juce::String, float>>;

        Manager (juce::AudioProcessorValueTreeState& tree, Config config, std::vector<Preset> factoryPresets);

        /** Lists the user preset files again. A current user preset is found
            again by its file, wherever the listing moved it. When its file has
            gone, nothing is current (`current` is -1) while its name and
            category stay, and `placeOfLostCurrent` tells where it stood. */
        void refreshUserPresets();

        /** Where the current user preset stood when a listing no longer found its
            file: the index of the first preset listed after that place (the
            number of presets when none is). -1 while nothing was lost that way:
            a current preset, or none at all. */
        int placeOfLostCurrent() const;
        juce::File getUserPresetFolder() const;
        juce::String getPresetName (int index) const;
        /** The user preset file for a name: the name trimmed, made legal for the
            file system and cut, by whole characters, to what the file system takes
            (a file name and its writer's temporary file name of at most 255 bytes
            of UTF-8), then the extension. Whether it exists is not checked. */
        juce::File fileForName (const juce::String& name) const;

        /** True when a name, trimmed and made legal for the file system, still
            leaves a file name: "???" leaves only the extension and names no file. */
        static bool namesAFile (const juce::String& name);

        /** Loads preset `index` and makes it current. A user file that cannot be
            read changes nothing: it is reported, the current preset stays, and
            the reason in a few words ("it is not well-formed XML") goes to
            `problem` when one is given. A file's problems take at most a few
            report lines. Returns whether the preset loaded; an index out of
            range loads nothing and has no problem to tell. */
        bool loadPreset (int index, juce::String* problem = nullptr);
        void applyValues (Values values, int version, const std::map<juce::String, float>* hostValues);

        /** Writes the present parameter values and extras as a user preset file
            named after `name` (as `fileForName` names it) with the
            category key `category`, replacing a file of that name. On success the
            folder is listed again and the new file becomes the current preset,
            named on the state tree. Fails, changing nothing, when the name leaves
            no file name or the folder or file cannot be written. */
        bool savePreset (const juce::String& name, const juce::String& category);

        juce::AudioProcessorValueTreeState& parameters;
        Config config;
        std::vector<Preset> factory;
        juce::Array<juce::File> userFiles;
        juce::StringArray userCategories;
        std::map<juce::String, uint32_t> exactDefaults;
        juce::StringArray unheld;
        int current = 0;
        juce::String currentName { "Init" };
        juce::String currentCategory;

    private:
        bool isIncluded (const juce::String& id) const;
        std::unique_ptr<juce::XmlElement> createPresetXml (const juce::String& category) const;
        void makeCurrent (int index);
        /** The index of a listed user file, the same file by its full path
            (letter case included), or -1. */
        int indexOfUserFile (const juce::File& file) const;

        /** The file of the current user preset as the last listing lost it;
            it counts only while nothing has become current since. */
        juce::File lostCurrentFile;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Manager)
    };
}
