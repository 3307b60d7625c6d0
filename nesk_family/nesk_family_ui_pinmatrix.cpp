#include "nesk_family.h"

#include "ui/ui_PanelLookAndFeel.cpp"
