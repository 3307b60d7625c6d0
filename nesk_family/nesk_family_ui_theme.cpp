#include "nesk_family.h"

#include "ui/ui_Palette.cpp"
#include "ui/ui_Settings.cpp"
#include "ui/ui_Fonts.cpp"
#include "ui/ui_PresetBrowser.cpp"
