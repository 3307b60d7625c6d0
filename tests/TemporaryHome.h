#pragma once

#include <juce_core/juce_core.h>
#include <cstdlib>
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

    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("kovra-home", "", false) };
    juce::String previous;
};

/** Captures what the code writes to std::cerr. */
struct CapturedErrors
{
    CapturedErrors() : old (std::cerr.rdbuf (text.rdbuf())) {}
    ~CapturedErrors() { std::cerr.rdbuf (old); }
    std::string str() const { return text.str(); }

    std::ostringstream text;
    std::streambuf* old;
};
