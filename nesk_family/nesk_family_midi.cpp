#include "nesk_family.h"

#include "midi/dv_MidiLearn.cpp"
