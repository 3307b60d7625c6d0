#include "nesk_family.h"

#include "ui/ui_PanelLookAndFeel.cpp"
#include "ui/ui_DrawingKit.cpp"
