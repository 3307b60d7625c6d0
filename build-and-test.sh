#!/usr/bin/env bash
# Builds Kovra FM-1 with its tests and benchmarks and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash ./install-deps.sh
jobs="$(nproc)"

# The shared module knows the framework alone: copied out of the tree, each of
# its unity files compiles (syntax only) with nothing but the module and JUCE's
# modules on the include path, so no header of the application can creep in.
module_copy="$(mktemp -d)"
trap 'rm -rf "$module_copy"' EXIT
cp -r nesk_family "$module_copy/"
if ! printf '%s\n' "$module_copy"/nesk_family/nesk_family_*.cpp \
        | xargs -P "$jobs" -I {} "${CXX:-c++}" -std=c++17 -fsyntax-only -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 \
                -I "$module_copy" -I /usr/share/juce/modules {}; then
    echo "The shared module needs more than itself and JUCE's modules"; exit 1
fi
echo "Module nesk_family: builds on JUCE alone"

# Debug build: the framework's leak detector and assertions are live only here.
# Building, using and destroying processors, and painting the panel toolkit,
# must leave neither a leak report nor an assertion behind.
debug_tests=(
    ProcessorLifecycleTest
    PresetManagerTest
    PresetHooksTest
    PresetBrowserTest
    SynthesiserTest
    VoiceLifecycleTest
    MidiLearnTest
    HostAutomationTest
    ThemeAndSettingsTest
    FontsTest
    PanelLookAndFeelTest
    DrawingKitTest
    EditorToolkitTest
    TextAndKeyPaintersTest
    KnobPainterTest
    MenuPaintersTest
    PainterGalleryTest
    MeterAndTrackerTest
    KnobTest
    ChoiceAndToggleTest
    FaderTest
    WidgetGalleryTest
    EnvelopeDisplayTest
    EnvelopeDrawingTest
    LfoViewTest
    EndCheeksTest
    PhosphorScopeTest
    JoystickTest
    PerformPageTest
    KeyboardTest
    ContrastTest
    AlgorithmDiagramTest
    EnvelopeShapesTest
    ModulationDisplayTest
    PerformDisplayTest
    PinMatrixTest
    BoardModelsTest
    PinBoardPaintingTest
    SourceDisplaysTest
    PatchBayTest
    DrawersTest
    DrawersIITest
    WavetableImportTest
    KovraEditorTest
    KovraPanelTest
    PanelHeaderTest
    PresetCommandsTest
    PanelKeysTest
    HostKeysTest
    StandaloneWindowTest
    MidiMappingsMenuTest
    PanelHeaderCommandsTest
    FailureMessagesTest
    XEventDrainTest
    XErrorFilterTest
    DetectableKeyRepeatTest
    ModifierKeysTest
)
cmake -S . -B build-debug -DCMAKE_BUILD_TYPE=Debug -DKOVRA_BUILD_TESTS=ON -DKOVRA_BUILD_BENCH=OFF
cmake --build build-debug -j "$jobs" --target "${debug_tests[@]}"
mkdir -p build-debug/home
for t in "${debug_tests[@]}"; do
    log="build-debug/$t.log"
    if ! HOME="$PWD/build-debug/home" xvfb-run -a "build-debug/tests/$t" > "$log" 2>&1; then
        cat "$log"; echo "Debug $t failed"; exit 1
    fi
    if grep -E "JUCE Assertion failure|Leaked objects detected" "$log"; then
        echo "Debug $t reported assertions or leaks"; exit 1
    fi
    echo "Debug $t: clean"
done

cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=Release -DKOVRA_BUILD_TESTS=ON -DKOVRA_BUILD_BENCH=ON
cmake --build build-tests -j "$jobs"
cd build-tests
# Some tests open windows, menus and alerts: give them a virtual display.
xvfb-run -a ctest --output-on-failure -j "$jobs"
