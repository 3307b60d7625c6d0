/*
 * Writes each reported problem as one prefixed line on standard error and passes the same text to
 * every registered listener, all under one process-wide lock. A thread-local record lets nested
 * ReportLimit objects cap how many lines a thread writes while any of them lives. Further problems
 * are only counted, and the end of the outermost limit writes one summary line with that count.
 */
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

    void write (const juce::String& text)
    {
        // Add and remove take this same lock, so the listener list cannot change while a problem
        // is being handed out.
        const juce::ScopedLock sl (reportLock());
        std::cerr << "Drelvane: " << text << std::endl;
        reportListeners().call ([&] (ReportListener& l) { l.problemReported (text); });
    }

    /** The limits living on this thread: how deep they nest, how many lines they
        let through and how many they held back. */
    struct ThreadLimit
    {
        int depth = 0;
        int written = 0;
        juce::int64 held = 0;
    };

    ThreadLimit& threadLimit() noexcept
    {
        thread_local ThreadLimit limit;
        return limit;
    }
}

bool detail::holdsBack() noexcept
{
    auto& limit = threadLimit();

    // Outside any limit, depth is 0 and nothing is held back; written counts only the lines
    // written under a limit.
    if (limit.depth == 0 || limit.written < ReportLimit::maxLines)
        return false;

    ++limit.held;
    return true;
}

void report (const juce::String& problem)
{
    // Counted before any work on the text: a flood costs a count per line.
    if (detail::holdsBack())
        return;

    if (auto& limit = threadLimit(); limit.depth > 0)
        ++limit.written;

    write (blanked (problem));
}

ReportLimit::ReportLimit() noexcept
{
    ++threadLimit().depth;
}

ReportLimit::~ReportLimit()
{
    auto& limit = threadLimit();

    // Only the end of the outermost limit closes the count. With maxLines at 10 and 25 problems,
    // 10 lines are written, then one summary line carries the remaining 15.
    if (--limit.depth > 0)
        return;

    const auto held = limit.held;
    limit = {};

    if (held > 0)
        write (dv::compat::utf8 ("\xe2\x80\xa6 and ") + juce::String (held) + " more");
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
