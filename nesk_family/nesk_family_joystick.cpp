#include "nesk_family_core.h"

#include "joystick/dv_JoystickRecorder.cpp"
