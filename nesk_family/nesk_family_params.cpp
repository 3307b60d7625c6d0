#include "nesk_family_core.h"

#include <iomanip>
#include <sstream>

#include "params/dv_ExactFloat.cpp"
