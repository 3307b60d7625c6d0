#include "nesk_family.h"

#include "wavetable/dv_Wavetable.cpp"
#include "wavetable/dv_LoadedTables.cpp"
