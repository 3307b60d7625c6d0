#include "nesk_family.h"

#include <iomanip>
#include <sstream>

#include "params/dv_ExactFloat.cpp"
