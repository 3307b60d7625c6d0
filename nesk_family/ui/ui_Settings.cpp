namespace ui
{
    namespace
    {
        const char* const themeKey = "theme";
        const char* const helpKey  = "help";

        juce::PropertiesFile::Options settingsOptions (const juce::String& applicationName)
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
            return options;
        }

        /** Far above two short keys; a larger file is not one of ours. */
        dv::guarded::XmlLimits settingsLimits()
        {
            dv::guarded::XmlLimits limits;
            limits.maxBytes = 1024 * 1024;
            return limits;
        }

        /** Whether the framework may read the file itself: it is missing, or it is
            a regular file holding a document the guarded reader accepts. Anything
            else reads as no file at all. A file the reader turns away is reported,
            once in a run however often the settings are opened. */
        bool mayBeRead (const juce::File& file)
        {
            dv::guarded::Problem problem;
            dv::guarded::readXml (file, settingsLimits(), false, problem);

            if (problem.kind == dv::guarded::Problem::none || problem.kind == dv::guarded::Problem::missing)
                return true;

            static juce::StringArray reported;
            const auto line = "the settings file " + file.getFullPathName() + " was not read: " + problem.reason;

            if (problem.isRefusal() && ! reported.contains (line))
            {
                reported.add (line);
                dv::report (line);
            }

            return false;
        }

        void storeAtOnce (const juce::String& applicationName, const juce::String& key, const juce::String& value)
        {
            const auto options = settingsOptions (applicationName);
            const auto file = options.getDefaultFile();
            auto settings = openSettings (applicationName);

            if (settings->getFile() == file)
            {
                settings->setValue (key, value);

                // A failed save leaves the choice for this run only. Marking the file
                // clean keeps the release from trying (and failing) a second time.
                if (! settings->saveIfNeeded())
                    settings->setNeedsToBeSaved (false);

                return;
            }

            // A regular file that could not be read is replaced, as a damaged one
            // always was, by a file holding only what is set now; a pipe or a
            // device in its place is left alone.
            if (dv::guarded::checkFile (file))
                return;

            juce::TemporaryFile fresh (file);
            {
                juce::PropertiesFile replacement (fresh.getFile(), options);
                replacement.setValue (key, value);
                if (! replacement.saveIfNeeded())
                    replacement.setNeedsToBeSaved (false);
            }
            fresh.overwriteTargetFileWithTemporary();
        }
    }

    bool helpIsShown = true;

    std::unique_ptr<juce::PropertiesFile> openSettings (const juce::String& applicationName)
    {
        const auto options = settingsOptions (applicationName);
        const auto file = options.getDefaultFile();

        // The framework's own reading would wait on a pipe and parse any text it
        // finds; a file that is not fit to read gives settings bound to no file.
        if (! mayBeRead (file))
            return std::make_unique<juce::PropertiesFile> (juce::File(), options);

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
