#include "nesk_family.h"

#include "presets/dv_PresetFile.cpp"
#include "presets/dv_PresetManager.cpp"
