/*******************************************************************************
 BEGIN_JUCE_MODULE_DECLARATION

  ID:                 nesk_family
  vendor:             Drelvane
  version:            1.0.0
  name:               Drelvane instrument family
  description:        Code shared by Drelvane's instruments: MIDI learn, joystick gestures, wavetables, presets, problem reports, panel toolkit.
  license:            Proprietary
  minimumCppStandard: 17

  dependencies:       juce_audio_processors, juce_audio_formats, juce_audio_utils, juce_dsp, juce_gui_extra

 END_JUCE_MODULE_DECLARATION
*******************************************************************************/

#pragma once
#define NESK_FAMILY_H_INCLUDED

#include "nesk_family_core.h"
#include "nesk_family_ui.h"
