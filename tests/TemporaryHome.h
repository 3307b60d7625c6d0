#pragma once

#include <juce_core/juce_core.h>
#include <cstdlib>
#include <unistd.h>
#include <iostream>
#include <sstream>

/** Points HOME at a fresh folder for the test's lifetime, so that every per-user
    file the code reads or writes (presets, MIDI mappings) is the test's own. */
struct TemporaryHome
{
    TemporaryHome()
    {
        folder.createDirectory();
        previous = std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "";
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    // CTest runs test programs side by side: a name of this process's own keeps
    // one program's home from being another's (and deleted under it).
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("kovra-home-" + juce::String ((int) getpid()) + "-"
                                                          + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()),
                                                      "", false) };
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

    /** The captured lines, without their line feeds. */
    juce::StringArray lines() const
    {
        juce::StringArray result;
        result.addTokens (juce::String (str()), "\n", {});
        result.removeEmptyStrings (false);
        return result;
    }

    std::ostringstream text;
    std::streambuf* old;
};
