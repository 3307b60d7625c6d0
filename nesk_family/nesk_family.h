/*******************************************************************************
 BEGIN_JUCE_MODULE_DECLARATION

  ID:                 nesk_family
  vendor:             Drelvane
  version:            1.0.0
  name:               Drelvane instrument family
  description:        Code shared by Drelvane's instruments: MIDI learn, wavetables, presets, panel toolkit.
  license:            Proprietary
  minimumCppStandard: 17

  dependencies:       juce_audio_processors, juce_audio_formats, juce_audio_utils, juce_dsp, juce_gui_extra

 END_JUCE_MODULE_DECLARATION
*******************************************************************************/

#pragma once
#define NESK_FAMILY_H_INCLUDED

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "params/dv_ExactFloat.h"
#include "compat/dv_JuceCompat.h"
#include "midi/dv_MidiLearn.h"
#include "wavetable/dv_Wavetable.h"
#include "wavetable/dv_TableRendering.h"
#include "wavetable/dv_BuiltInRecipes.h"
#include "wavetable/dv_OrganTables.h"
#include "wavetable/dv_WavetableFile.h"
#include "wavetable/dv_LoadedTables.h"
#include "presets/dv_PresetFile.h"
#include "presets/dv_PresetManager.h"
#include "ui/ui_Identifiers.h"
#include "ui/ui_Palette.h"
#include "ui/ui_Settings.h"
#include "ui/ui_Fonts.h"
#include "ui/ui_PresetBrowser.h"
#include "ui/ui_ImportReport.h"
#include "ui/ui_PanelLookAndFeel.h"
#include "ui/ui_DrawingKit.h"
#include "ui/ui_Proportion.h"
#include "ui/ui_Visibility.h"
#include "ui/ui_ModulationTracker.h"
#include "ui/ui_PeakMeter.h"
#include "ui/ui_Knob.h"
#include "ui/ui_FineDrag.h"
#include "ui/ui_LabelledKnob.h"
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
