#!/usr/bin/env bash
# Builds Kovra FM-1 with its tests and benchmarks and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
bash ./install-deps.sh
jobs="$(nproc)"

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
    AlgorithmDiagramTest
    EnvelopeShapesTest
    PinMatrixTest
    BoardModelsTest
    PinBoardPaintingTest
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
