#pragma once

/*  The module's areas that know no user interface: parameters, MIDI learn,
    joystick gestures, wavetables, presets, problem reports and the guarded
    reading of text and files from outside. Code that runs
    without a panel (the processor, the engine, the factory bank) includes
    this rather than the whole module. */

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include "params/dv_ExactFloat.h"
#include "compat/dv_JuceCompat.h"
#include "guarded/dv_GuardedReader.h"
#include "report/dv_Report.h"
#include "midi/dv_MidiLearn.h"
#include "joystick/dv_JoystickRecorder.h"
#include "wavetable/dv_Wavetable.h"
#include "wavetable/dv_TableRendering.h"
#include "wavetable/dv_BuiltInRecipes.h"
#include "wavetable/dv_OrganTables.h"
#include "wavetable/dv_WavetableFile.h"
#include "wavetable/dv_LoadedTables.h"
#include "presets/dv_PresetFile.h"
#include "presets/dv_PresetManager.h"
