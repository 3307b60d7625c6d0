#pragma once

namespace ui
{
    /**
        The user's interface choices that outlive a run: the theme and whether help
        is shown, in "Drelvane/<application>/<application>.settings" under the user's
        application-support folder. Every operation opens the file, does its one thing
        and releases it, so a save is on disk when the call returns.
    */

    /** Opens the settings file of an application; the caller owns the result. A
        file that is not a regular file, or whose text the guarded reader does not
        accept, is not read: the result then belongs to no file and holds nothing,
        and a file turned away is reported once in a run. */
    std::unique_ptr<juce::PropertiesFile> openSettings (const juce::String& applicationName);

    /** The stored theme; anything but "night", "panel" or "vintage" (and no file) gives Vintage. */
    ThemeName savedTheme (const juce::String& applicationName);

    /** Stores the theme at once. A failed save stays silent. */
    void saveTheme (const juce::String& applicationName, ThemeName theme);

    /** True only when "help" holds "on". */
    bool savedHelp (const juce::String& applicationName);

    /** Stores the help choice at once. A failed save stays silent. */
    void saveHelp (const juce::String& applicationName, bool shown);

    /** Whether the panel's printed help is shown. True until the editor reads the saved choice. */
    extern bool helpIsShown;
}
