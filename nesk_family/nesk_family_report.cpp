#include "nesk_family_core.h"

#include <iostream>

#include "report/dv_Report.cpp"
