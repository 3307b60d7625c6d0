#include "FactoryPresets.h"

const std::vector<dv::presets::Preset>& getFactoryPresets()
{
    static const std::vector<dv::presets::Preset> presets;
    return presets;
}
