#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

/*  Runs a check in a child process of its own, so that what the check does to
    the process (a crash, a stack overflow, memory without end, a read that never
    returns) fails that check alone instead of taking the test program down or
    stalling it. The child has a time limit and room for a fixed amount of memory
    beyond what the program already uses.

    The child is a copy of the parent at the moment of the fork with only the
    forking thread in it: a program that forks should start no timers, threads or
    windows of its own before, and a check should build what it needs itself. */
namespace childprocess
{
    /** What the check found: "" when it passed, else the reason it did not. */
    using Check = std::function<std::string()>;

    /** The program's address space now, in bytes. */
    inline size_t addressSpaceInUse()
    {
        std::ifstream statm ("/proc/self/statm");
        size_t pages = 0;
        statm >> pages;
        return pages * (size_t) sysconf (_SC_PAGESIZE);
    }

    /** Runs the check in a child with `seconds` to finish and `headroom` bytes of
        memory beyond the parent's; "" when it finished and found nothing, else
        what it found or how it ended ("crashed with signal 11 (Segmentation
        fault)", "did not finish within 30 s"). */
    inline std::string run (const Check& check, unsigned seconds = 30, size_t headroom = (size_t) 1 << 30)
    {
        int channel[2];
        if (pipe (channel) != 0)
            return "no pipe to a child";

        std::cout.flush();
        std::cerr.flush();
        std::fflush (nullptr);

        const auto limit = addressSpaceInUse() + headroom;
        const pid_t child = fork();

        if (child < 0)
            return "no child process";

        if (child == 0)
        {
            close (channel[0]);
            alarm (seconds);

            const rlimit memory { (rlim_t) limit, (rlim_t) limit };
            setrlimit (RLIMIT_AS, &memory);

            std::string found;
            try
            {
                found = check();
            }
            catch (const std::exception& e)
            {
                found = std::string ("threw ") + e.what();
            }
            catch (...)
            {
                found = "threw something";
            }

            for (size_t written = 0; written < found.size();)
            {
                const auto n = write (channel[1], found.data() + written, found.size() - written);
                if (n <= 0)
                    break;
                written += (size_t) n;
            }

            // No destructors of the parent's objects run twice.
            _exit (0);
        }

        close (channel[1]);
        std::string found;
        char piece[4096];
        for (;;)
        {
            const auto n = read (channel[0], piece, sizeof (piece));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            found.append (piece, (size_t) n);
        }
        close (channel[0]);

        int status = 0;
        while (waitpid (child, &status, 0) < 0 && errno == EINTR) {}

        if (WIFSIGNALED (status))
        {
            const auto signal = WTERMSIG (status);
            if (signal == SIGALRM)
                return "did not finish within " + std::to_string (seconds) + " s";
            return "crashed with signal " + std::to_string (signal) + " (" + strsignal (signal) + ")";
        }

        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            return "ended with status " + std::to_string (WEXITSTATUS (status));

        return found;
    }

    /** Collects what a check finds, one line per finding. */
    struct Findings
    {
        void expect (bool holds, const std::string& what)
        {
            if (! holds)
                text += what + "\n";
        }

        std::string text;
    };
}
