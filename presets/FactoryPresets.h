#pragma once

#include <nesk_family/nesk_family.h>

/** The presets built into the program, factory bank first; built once. */
const std::vector<dv::presets::Preset>& getFactoryPresets();
