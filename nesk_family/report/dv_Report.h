#pragma once

namespace dv
{
    /**
        Writes one problem as one line on the standard error stream: "Drelvane: "
        and the text, flushed at once. Text that came from a file, a state or a
        host cannot break the line or reach the terminal as commands: control
        characters become blanks. Lines from two threads never mix.

        For loading states, presets, wavetables and mappings, on the message
        thread or a host's loading thread; never on the audio thread (it
        allocates, locks and writes to a stream).
    */
    void report (const juce::String& problem);

    /** Hears every reported problem (the text without the prefix, control
        characters already blanked), on the thread that reported it. */
    class ReportListener
    {
    public:
        virtual ~ReportListener() = default;
        virtual void problemReported (const juce::String& problem) = 0;
    };

    void addReportListener (ReportListener*);
    void removeReportListener (ReportListener*);
}
