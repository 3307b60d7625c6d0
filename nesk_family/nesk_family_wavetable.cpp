#include "nesk_family.h"

#include "wavetable/dv_TableRendering.cpp"
#include "wavetable/dv_BuiltInRecipes.cpp"
#include "wavetable/dv_OrganTables.cpp"
#include "wavetable/dv_Wavetable.cpp"
#include "wavetable/dv_LoadedTables.cpp"
