#pragma once

/** What the build knows of itself, fixed when the build is configured: the
    product version, the number of commits in the source history ("0" outside a
    checkout) and the short identifier of the commit built ("unknown" outside one). */
namespace BuildInfo
{
    extern const char* const version;
    extern const char* const buildNumber;
    extern const char* const commit;
}
