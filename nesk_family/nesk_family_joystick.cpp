#include "nesk_family.h"

#include "joystick/dv_JoystickRecorder.cpp"
