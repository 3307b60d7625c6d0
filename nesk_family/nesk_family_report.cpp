#include "nesk_family.h"

#include <iostream>

#include "report/dv_Report.cpp"
