#include "nesk_family.h"

#include "params/dv_ExactFloat.cpp"
