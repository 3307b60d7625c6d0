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
        allocates, locks and writes to a stream). While a ReportLimit lives on
        the thread, only its first lines are written.
    */
    void report (const juce::String& problem);

    namespace detail
    {
        /** True, and the problem counted, when a ReportLimit on this thread
            holds the next problem back. */
        bool holdsBack() noexcept;
    }

    /** The same for a problem whose text costs something to make: `makeText`
        (a callable giving the text) runs only when the line is written, not
        when a ReportLimit only counts the problem. */
    template <typename MakeText>
    void reportLazily (MakeText&& makeText)
    {
        if (! detail::holdsBack())
            report (makeText());
    }

    /**
        Holds the problems of one file to a few lines, however many it has: while
        one lives on a thread, the first `maxLines` problems reported on that
        thread are written as usual and the rest only counted; when it ends, one
        line "… and N more" stands for them. A limit made while another lives on
        the same thread counts with the outer one. Every reader of a file makes
        one around its reading, so a file of a million faults costs a few lines.
    */
    class ReportLimit
    {
    public:
        ReportLimit() noexcept;
        ~ReportLimit();

        static constexpr int maxLines = 10;

    private:
        JUCE_DECLARE_NON_COPYABLE (ReportLimit)
    };

    /** Hears every problem written (the text without the prefix, control
        characters already blanked), on the thread that reported it; problems
        a ReportLimit only counts are not heard one by one. */
    class ReportListener
    {
    public:
        virtual ~ReportListener() = default;
        virtual void problemReported (const juce::String& problem) = 0;
    };

    void addReportListener (ReportListener*);
    void removeReportListener (ReportListener*);
}
