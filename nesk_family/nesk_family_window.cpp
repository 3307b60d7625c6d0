// The window system's own declarations are needed here alone, to ask whether a
// window can be seen, to hand the framework the events it reads, to keep its
// errors from the host, to give the host back its keyboard focus and to keep
// the framework's record of the modifier keys true; they clash with other
// modules' names, so this part of the module sees only the framework's
// interface basics.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "compat/dv_XlibFunction.h"
#include "compat/dv_WindowViewability.h"
#include "compat/dv_WindowViewability.cpp"
#include "compat/dv_XEventDrain.h"
#include "compat/dv_XEventDrain.cpp"
#include "compat/dv_XErrorFilter.h"
#include "compat/dv_XErrorFilter.cpp"
#include "compat/dv_XEventTap.h"
#include "compat/dv_XEventTap.cpp"
#include "compat/dv_KeyboardKeys.h"
#include "compat/dv_KeyboardKeys.cpp"
#include "compat/dv_DetectableKeyRepeat.h"
#include "compat/dv_DetectableKeyRepeat.cpp"
#include "compat/dv_HostKeyboardFocus.h"
#include "compat/dv_HostKeyboardFocus.cpp"
#include "compat/dv_KeyboardModifiers.h"
#include "compat/dv_KeyboardModifiers.cpp"
