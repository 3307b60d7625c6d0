namespace dv
{
namespace
{
    juce::String blanked (const juce::String& text)
    {
        juce::String result;
        result.preallocateBytes (text.getNumBytesAsUTF8());

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            result += guarded::isControlCharacter (c) ? (juce::juce_wchar) ' ' : c;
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
