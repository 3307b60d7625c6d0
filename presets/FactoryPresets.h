#pragma once

#include <nesk_family/nesk_family.h>

/** The presets built into the program, factory bank first; built once.
    Placeholder until the factory bank is written: the list is empty. */
const std::vector<dv::presets::Preset>& getFactoryPresets();
