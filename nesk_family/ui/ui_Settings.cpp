namespace ui
{
    namespace
    {
        const char* const themeKey = "theme";
        const char* const helpKey  = "help";

        void storeAtOnce (const juce::String& applicationName, const juce::String& key, const juce::String& value)
        {
            auto settings = openSettings (applicationName);
            settings->setValue (key, value);

            // A failed save leaves the choice for this run only. Marking the file clean
            // keeps the release from trying (and failing) a second time.
            if (! settings->saveIfNeeded())
                settings->setNeedsToBeSaved (false);
        }
    }

    bool helpIsShown = true;

    std::unique_ptr<juce::PropertiesFile> openSettings (const juce::String& applicationName)
    {
        juce::PropertiesFile::Options options;
        options.applicationName      = applicationName;
        options.filenameSuffix       = "settings";
        options.folderName           = "Drelvane/" + applicationName;
        options.osxLibrarySubFolder  = "Application Support";
        options.commonToAllUsers     = false;
        options.ignoreCaseOfKeyNames = false;
        options.doNotSave            = false;
        options.millisecondsBeforeSaving = 3000;
        options.storageFormat        = juce::PropertiesFile::storeAsXML;
        options.processLock          = nullptr;

        return std::make_unique<juce::PropertiesFile> (options);
    }

    ThemeName savedTheme (const juce::String& applicationName)
    {
        const auto stored = openSettings (applicationName)->getValue (themeKey, {});

        if (stored == "night")  return ThemeName::Night;
        if (stored == "panel")  return ThemeName::Panel;
        return ThemeName::Vintage;
    }

    void saveTheme (const juce::String& applicationName, ThemeName theme)
    {
        storeAtOnce (applicationName, themeKey,
                     theme == ThemeName::Panel   ? "panel"
                   : theme == ThemeName::Vintage ? "vintage"
                                                 : "night");
    }

    bool savedHelp (const juce::String& applicationName)
    {
        return openSettings (applicationName)->getValue (helpKey, "off") == "on";
    }

    void saveHelp (const juce::String& applicationName, bool shown)
    {
        storeAtOnce (applicationName, helpKey, shown ? "on" : "off");
    }
}
