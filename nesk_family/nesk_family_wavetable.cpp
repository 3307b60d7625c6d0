#include "nesk_family_core.h"

#include <numeric>

#include "wavetable/dv_TableRendering.cpp"
#include "wavetable/dv_BuiltInRecipes.cpp"
#include "wavetable/dv_OrganTables.cpp"
#include "wavetable/dv_Wavetable.cpp"
#include "wavetable/dv_WavetableFile.cpp"
#include "wavetable/dv_LoadedTables.cpp"
