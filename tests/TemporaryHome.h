#pragma once

#include <juce_core/juce_core.h>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdlib.h>

/** A fresh folder under the temporary folder, removed with everything in it at
    the end. mkdtemp creates it atomically, so test programs that run at the same
    time never share one. */
struct TemporaryFolder
{
    explicit TemporaryFolder (const char* prefix = "kovra")
        : folder (create (prefix)) {}

    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const   { return folder.getChildFile (name); }

    const juce::File folder;

private:
    static juce::File create (const char* prefix)
    {
        auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile (juce::String (prefix) + "-XXXXXX").getFullPathName().toStdString();
        juce::File::getSpecialLocation (juce::File::tempDirectory).createDirectory();
        if (mkdtemp (path.data()) == nullptr)
            std::abort();
        return juce::File (path);
    }

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

/** Points HOME at a fresh folder for the test's lifetime, so that every per-user
    file the code reads or writes (presets, MIDI mappings, settings) is the test's own. */
struct TemporaryHome : TemporaryFolder
{
    TemporaryHome() : TemporaryFolder ("kovra-home")
    {
        previous = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
    }

    /** Where the editor's settings file of an application lands. */
    juce::File settingsFile (const juce::String& application = "Kovra FM-1") const
    {
        return folder.getChildFile ("Drelvane").getChildFile (application)
                     .getChildFile (application + ".settings");
    }

    juce::String previous;
};

/** A temporary home whose preset folder the test fills. */
struct PresetHome : TemporaryHome
{
    juce::File presetFolder() const
    {
        return folder.getChildFile ("Library/Audio/Presets/Drelvane/Kovra FM-1");
    }

    void write (const juce::String& name, const juce::String& text) const
    {
        auto file = presetFolder().getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
    }
};

/** Captures what the code writes to std::cerr. */
struct CapturedErrors
{
    CapturedErrors() : old (std::cerr.rdbuf (text.rdbuf())) {}
    ~CapturedErrors() { std::cerr.rdbuf (old); }
    std::string str() const { return text.str(); }

    /** The captured text's non-empty lines. */
    juce::StringArray lines() const
    {
        juce::StringArray result;
        result.addLines (juce::String (text.str()));
        result.removeEmptyStrings();
        return result;
    }

    std::ostringstream text;
    std::streambuf* old;
};
