/*
 * Replaces the C allocation functions, every form of operator new and delete, and
 * pthread_mutex_lock and pthread_mutex_trylock for the whole process. Each replacement first notes
 * the call and then forwards it, to glibc's __libc_ allocator or to the next lock function that
 * dlsym finds. Notes go into thread-local state: a flag that start() sets and stop() clears, and a
 * Counts that start() zeroes, so a thread sees only its own calls. A global table also keeps the
 * lock addresses. Each hook passes its own return address, and a call that returns into the range
 * given to watchCode is also counted as watched.
 */
#include "AllocationInterposer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

// Calling glibc's internal entry points directly keeps the replacements from calling back into
// themselves through the public names they override.
extern "C"
{
    // glibc's own allocator entry points, which the replacements forward to.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
    // Only a stretch between start() and stop() counts, and only on its own thread.
    thread_local bool counting = false;
    // Reset by start() and returned by stop(); lockedMutexes() also reads its lock count after
    // stop().
    thread_local interposer::Counts seen;
    // Sized to maxLocks; noteLock fills slots in call order from zero on each stretch.
    const void* lockAddresses[interposer::maxLocks];   // written only by the thread that counts

    // Both start at zero, and [0, 0) is empty, so no call counts as watched until watchCode sets a
    // range. Atomics let the hooks on any thread read the range while another thread sets it.
    std::atomic<std::uintptr_t> watchedBegin { 0 }, watchedEnd { 0 };

    // Half-open test: a caller at exactly watchedBegin counts, one at watchedEnd does not.
    bool watched (const void* caller) noexcept
    {
        const auto address = reinterpret_cast<std::uintptr_t> (caller);
        return address >= watchedBegin.load (std::memory_order_relaxed)
            && address < watchedEnd.load (std::memory_order_relaxed);
    }

    // Outside a stretch this returns at once, so the hooks add only a thread-local load to each
    // call.
    void noteAllocation (const void* caller) noexcept
    {
        if (! counting)
            return;
        ++seen.allocations;
        seen.watchedAllocations += watched (caller) ? 1 : 0;
    }

    // A null pointer is skipped, so free (nullptr) and deleting a null pointer never show up as
    // frees.
    void noteFree (const void* pointer, const void* caller) noexcept
    {
        if (! counting || pointer == nullptr)
            return;
        ++seen.frees;
        seen.watchedFrees += watched (caller) ? 1 : 0;
    }

    // Keeps counting past the table. With maxLocks at 65536, the 65537th lock raises locks to
    // 65537 but stores nothing.
    void noteLock (const void* mutex) noexcept
    {
        if (! counting)
            return;
        if (seen.locks < interposer::maxLocks)
            lockAddresses[seen.locks] = mutex;
        ++seen.locks;
    }

    using LockFunction = int (*) (pthread_mutex_t*);
    // One cache per lock function, filled on first use by following().
    std::atomic<LockFunction> nextLock { nullptr }, nextTryLock { nullptr };

    // RTLD_NEXT finds the next definition of the name after this object in lookup order, which is
    // the library's own function. The result is cached. A failed lookup caches null, so the next
    // call looks again. If two threads race, both look the name up and store the same result.
    LockFunction following (std::atomic<LockFunction>& cache, const char* name) noexcept
    {
        auto function = cache.load (std::memory_order_acquire);
        if (function == nullptr)
        {
            function = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, name));
            cache.store (function, std::memory_order_release);
        }
        return function;
    }

    // Looks the real lock functions up before any test runs, so that no lookup
    // happens inside a counted stretch.
    const bool lockFunctionsFound = following (nextLock, "pthread_mutex_lock") != nullptr
                                 && following (nextTryLock, "pthread_mutex_trylock") != nullptr;

    // x & (x - 1) clears the lowest set bit: 16 & 15 is 0, so 16 passes, while 24 & 23 is 16, so
    // 24 fails. Zero is excluded by the first test.
    bool powerOfTwo (size_t x) noexcept   { return x != 0 && (x & (x - 1)) == 0; }

    // A zero-size new must still return a distinct non-null pointer, so size 0 asks for one byte.
    // A failure throws, as throwing new must.
    void* allocate (size_t size, const void* caller)
    {
        noteAllocation (caller);
        if (auto* p = __libc_malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    // The alignment enum is passed to memalign as its integer value.
    void* allocateAligned (size_t size, std::align_val_t alignment, const void* caller)
    {
        noteAllocation (caller);
        if (auto* p = __libc_memalign ((size_t) alignment, size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    // Serves the nothrow forms: the same zero-size rounding, but failure returns null instead of
    // throwing.
    void* allocateOrNull (size_t size, const void* caller) noexcept
    {
        noteAllocation (caller);
        return __libc_malloc (size == 0 ? 1 : size);
    }

    // Shared by free and every delete form, so all of them count alike.
    void release (void* p, const void* caller) noexcept
    {
        noteFree (p, caller);
        __libc_free (p);
    }
}

namespace interposer
{
    // The counts are zeroed before counting is switched on, so a stretch never inherits earlier
    // numbers. The lock table is not cleared; seen.locks alone bounds what is read.
    void start() noexcept
    {
        seen = {};
        counting = true;
    }

    // Counting is switched off before the result is returned, so whatever the caller then does
    // with it falls outside the stretch.
    Counts stop() noexcept
    {
        counting = false;
        return seen;
    }

    // The two stores are separate, so set the range before any counted stretch that relies on it.
    void watchCode (std::uintptr_t begin, std::uintptr_t end) noexcept
    {
        watchedBegin = begin;
        watchedEnd = end;
    }

    // Copies min(locks, maxLocks) entries. Building the vector allocates, and that allocation
    // would be counted if this ran inside a stretch.
    std::vector<const void*> lockedMutexes()
    {
        return std::vector<const void*> (lockAddresses, lockAddresses + std::min (seen.locks, maxLocks));
    }

    // Reports the lookup done during static initialisation, before any test runs.
    bool countsLocks() noexcept
    {
        return lockFunctionsFound;
    }
}

// The address the replaced function returns to: the code that called it.
#define KOVRA_CALLER __builtin_return_address (0)

// C linkage makes these definitions override the C library's names for the whole program.
extern "C"
{
    // Each of these notes the call and forwards its arguments unchanged. Only allocations are
    // counted here, not their sizes.
    void* malloc (size_t size) noexcept                             { noteAllocation (KOVRA_CALLER); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size) noexcept               { noteAllocation (KOVRA_CALLER); return __libc_calloc (count, size); }
    // realloc always counts as one allocation and never as a free, whatever pointer or size it
    // gets.
    void* realloc (void* pointer, size_t size) noexcept             { noteAllocation (KOVRA_CALLER); return __libc_realloc (pointer, size); }
    void* memalign (size_t alignment, size_t size) noexcept         { noteAllocation (KOVRA_CALLER); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) noexcept    { noteAllocation (KOVRA_CALLER); return __libc_memalign (alignment, size); }
    void free (void* pointer) noexcept                              { release (pointer, KOVRA_CALLER); }

    // posix_memalign reports errors by return value and leaves *result untouched on failure. The
    // call is noted before its arguments are checked.
    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        noteAllocation (KOVRA_CALLER);
        // POSIX requires a power of two that is also a multiple of sizeof (void*). On a 64-bit
        // target, 4 fails with EINVAL while 8 and 16 pass.
        if (! powerOfTwo (alignment) || alignment % sizeof (void*) != 0)
            return EINVAL;
        auto* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }

    // The lock is noted before forwarding, so a call that then blocks or fails is still counted.
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        noteLock (mutex);
        return following (nextLock, "pthread_mutex_lock") (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
    {
        noteLock (mutex);
        return following (nextTryLock, "pthread_mutex_trylock") (mutex);
    }
}

// The caller address is taken in each operator itself, so it names the code that used new, not the
// helper.
void* operator new (std::size_t size)                                      { return allocate (size, KOVRA_CALLER); }
void* operator new[] (std::size_t size)                                    { return allocate (size, KOVRA_CALLER); }
void* operator new (std::size_t size, std::align_val_t a)                  { return allocateAligned (size, a, KOVRA_CALLER); }
void* operator new[] (std::size_t size, std::align_val_t a)                { return allocateAligned (size, a, KOVRA_CALLER); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept      { return allocateOrNull (size, KOVRA_CALLER); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept    { return allocateOrNull (size, KOVRA_CALLER); }
// Every delete form ignores its size and alignment arguments, because __libc_free needs only the
// pointer.
void operator delete (void* p) noexcept                                    { release (p, KOVRA_CALLER); }
void operator delete[] (void* p) noexcept                                  { release (p, KOVRA_CALLER); }
void operator delete (void* p, std::size_t) noexcept                       { release (p, KOVRA_CALLER); }
void operator delete[] (void* p, std::size_t) noexcept                     { release (p, KOVRA_CALLER); }
void operator delete (void* p, std::align_val_t) noexcept                  { release (p, KOVRA_CALLER); }
void operator delete[] (void* p, std::align_val_t) noexcept                { release (p, KOVRA_CALLER); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept     { release (p, KOVRA_CALLER); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept   { release (p, KOVRA_CALLER); }
void operator delete (void* p, const std::nothrow_t&) noexcept             { release (p, KOVRA_CALLER); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept           { release (p, KOVRA_CALLER); }
