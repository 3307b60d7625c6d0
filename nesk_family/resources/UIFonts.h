// The panel's typefaces, Barlow Condensed and IBM Plex Mono, both under the SIL Open Font License 1.1 (texts in resources/fonts).
// Made by tools/ModuleResources.cmake from the files in resources/: do not edit.

#pragma once

namespace UIFonts
{
    // fonts/BarlowCondensed-Medium.ttf
    extern const char* BarlowCondensedMedium_ttf;
    const int BarlowCondensedMedium_ttfSize = 97960;

    // fonts/BarlowCondensed-SemiBold.ttf
    extern const char* BarlowCondensedSemiBold_ttf;
    const int BarlowCondensedSemiBold_ttfSize = 103856;

    // fonts/IBMPlexMono-Regular.ttf
    extern const char* IBMPlexMonoRegular_ttf;
    const int IBMPlexMonoRegular_ttfSize = 133796;

    // fonts/IBMPlexMono-Medium.ttf
    extern const char* IBMPlexMonoMedium_ttf;
    const int IBMPlexMonoMedium_ttfSize = 134956;
}
