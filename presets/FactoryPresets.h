#pragma once

#include <nesk_family/nesk_family_core.h>

/** The presets built into the program: the bank written in code, then the
    preset files compiled into the resource bundle. Built on the first call,
    then only read. */
const std::vector<dv::presets::Preset>& getFactoryPresets();

/** The bank written in code, in the order it is shown. */
std::vector<dv::presets::Preset> buildFactoryPresets();

/** The presets of the ".kovra" files in the resource bundle, in the order of
    their file names. */
std::vector<dv::presets::Preset> presetsFromFiles();

/** A bundle of files compiled into the program, as the build's binary-data
    generator lays it out: identifier names and the file names they came from,
    at the same positions, and the lookup of a file's bytes by identifier name. */
struct ResourceBundle
{
    const char* const* names = nullptr;
    const char* const* fileNames = nullptr;
    int count = 0;
    std::function<const char* (const char* name, int& size)> getNamedResource;
};

/** The presets of a bundle's ".kovra" files, migrated like user files and
    sorted by file name in natural order; anything else is left out silently. */
std::vector<dv::presets::Preset> presetsFromBundle (const ResourceBundle& bundle);

/** The name a preset file is shown under: its file name without the extension;
    a leading number, which only orders the files, is dropped with the
    separators after it. */
juce::String presetNameForFile (const juce::String& fileName);
