// The walnut veneer of the end cheeks, made by tools/WoodTexture.cpp.
// Made by tools/ModuleResources.cmake from the files in resources/: do not edit.

#pragma once

namespace UITextures
{
    // WalnutVeneer02Cheeks.jpg
    extern const char* WalnutVeneer02Cheeks_jpg;
    const int WalnutVeneer02Cheeks_jpgSize = 120594;
}
