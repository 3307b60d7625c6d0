#pragma once

#include <cstdint>

/*  Stateless hashes behind every random value the instrument plays, so that a
    project seed and a song position always give the same values again.
*/

/** Mixes a 32-bit value with a stream number into a new 32-bit seed. */
inline uint32_t mixSeed (uint32_t x, uint32_t stream) noexcept
{
    uint32_t h = (x * 0x9E3779B1u) ^ ((x << 6) + (x >> 2) + 0x7F4A7C15u + stream);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

/** The value in [0, 1] of a seeded stream at one cycle. The float rounding can
    reach exactly 1 for the largest hashes. */
inline float streamValue (uint32_t seed, int64_t cycle) noexcept
{
    uint64_t z = (uint64_t) seed * 0x100000001ull + (uint64_t) cycle * 0x9E3779B97F4A7C15ull;
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    z ^= z >> 31;
    return (float) ((double) (z >> 11) * 0x1.0p-53);
}
