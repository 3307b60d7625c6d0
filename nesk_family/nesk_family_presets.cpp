#include "nesk_family_core.h"

#include <unordered_set>

#include "presets/dv_PresetFile.cpp"
#include "presets/dv_PresetManager.cpp"
