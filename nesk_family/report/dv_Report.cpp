namespace dv
{
namespace
{
    /** C0 controls, DEL and C1 controls: whatever a terminal may act on. */
    bool isControl (juce::juce_wchar c) noexcept
    {
        return c < 0x20 || (c >= 0x7f && c < 0xa0);
    }

    juce::String blanked (const juce::String& text)
    {
        juce::String result;
        result.preallocateBytes (text.getNumBytesAsUTF8());

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            result += isControl (c) ? (juce::juce_wchar) ' ' : c;
        }

        return result;
    }

    juce::CriticalSection& reportLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    juce::ListenerList<ReportListener>& reportListeners()
    {
        static juce::ListenerList<ReportListener> listeners;
        return listeners;
    }
}

void report (const juce::String& problem)
{
    const auto text = blanked (problem);

    const juce::ScopedLock sl (reportLock());
    std::cerr << "Drelvane: " << text << std::endl;
    reportListeners().call ([&] (ReportListener& l) { l.problemReported (text); });
}

void addReportListener (ReportListener* listener)
{
    const juce::ScopedLock sl (reportLock());
    reportListeners().add (listener);
}

void removeReportListener (ReportListener* listener)
{
    const juce::ScopedLock sl (reportLock());
    reportListeners().remove (listener);
}
}
