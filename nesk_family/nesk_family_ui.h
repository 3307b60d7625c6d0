#pragma once

/*  The panel toolkit: themes, settings, typefaces, the look and feel, the
    widgets and live displays, and the preset browser. */

#include "nesk_family_core.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "ui/ui_Identifiers.h"
#include "ui/ui_Palette.h"
#include "ui/ui_Settings.h"
#include "resources/UIFonts.h"
#include "resources/UITextures.h"
#include "ui/ui_Fonts.h"
#include "ui/ui_PresetBrowser.h"
#include "ui/ui_ImportReport.h"
#include "ui/ui_PanelLookAndFeel.h"
#include "ui/ui_AlertPlacement.h"
#include "ui/ui_HeldKeys.h"
#include "ui/ui_KeyboardFocusKeeper.h"
#include "ui/ui_DrawingKit.h"
#include "ui/ui_Proportion.h"
#include "compat/dv_WindowViewability.h"
#include "compat/dv_XEventDrain.h"
#include "compat/dv_XErrorFilter.h"
#include "compat/dv_KeyboardKeys.h"
#include "compat/dv_DetectableKeyRepeat.h"
#include "compat/dv_HostKeyboardFocus.h"
#include "ui/ui_Visibility.h"
#include "ui/ui_ModulationTracker.h"
#include "ui/ui_PeakMeter.h"
#include "ui/ui_Knob.h"
#include "ui/ui_FineDrag.h"
#include "ui/ui_LabelledKnob.h"
#include "ui/ui_ChoiceBox.h"
#include "ui/ui_AttachedChoice.h"
#include "ui/ui_AttachedToggle.h"
#include "ui/ui_Fader.h"
#include "ui/ui_EnvelopeShape.h"
#include "ui/ui_EnvelopeDisplay.h"
#include "ui/ui_LfoView.h"
#include "ui/ui_EndCheeks.h"
#include "ui/ui_PhosphorScope.h"
#include "ui/ui_Joystick.h"
#include "ui/ui_PerformPage.h"
#include "ui/ui_Keyboard.h"
#include "ui/ui_PinMatrix.h"
