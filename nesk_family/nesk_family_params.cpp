#include "nesk_family_core.h"

#include <algorithm>
#include <charconv>
#include <iomanip>
#include <sstream>

#include "params/dv_ExactFloat.cpp"
