#pragma once

namespace ui
{
    /** Where a wavetable import notice goes instead of the notice alert, when set:
        a process-wide callback taking the notice text. Empty unless a host of the
        panel wants the notices for itself. Message thread only. */
    inline std::function<void (const juce::String&)>& importReportShown()
    {
        static std::function<void (const juce::String&)> report;
        return report;
    }
}
