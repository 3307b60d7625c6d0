#include "nesk_family.h"

#include "presets/dv_PresetManager.cpp"
