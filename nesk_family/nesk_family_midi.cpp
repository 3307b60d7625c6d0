#include "nesk_family_core.h"

#include "midi/dv_MidiLearn.cpp"
