#include "nesk_family_core.h"

#include "presets/dv_PresetFile.cpp"
#include "presets/dv_PresetManager.cpp"
