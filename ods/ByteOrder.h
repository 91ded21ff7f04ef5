#pragma once

// The one byte-order rule of the reader: every number in a file is read
// little-endian, byte by byte, the order of the x86 machines whose servers
// wrote the files it takes, whatever the order of the machine reading them.

#include <bit>
#include <cstdint>
#include <type_traits>

namespace ods {

inline uint8_t U8(const char* p) { return uint8_t(p[0]); }
inline uint16_t U16(const char* p) { return uint16_t(uint8_t(p[0]) | (uint8_t(p[1]) << 8)); }
inline uint32_t U32(const char* p)
{
    return uint32_t(uint8_t(p[0])) | (uint32_t(uint8_t(p[1])) << 8) | (uint32_t(uint8_t(p[2])) << 16) |
           (uint32_t(uint8_t(p[3])) << 24);
}
inline uint64_t U64(const char* p) { return uint64_t(U32(p)) | (uint64_t(U32(p + 4)) << 32); }
inline int8_t I8(const char* p) { return int8_t(p[0]); }
inline int16_t I16(const char* p) { return int16_t(U16(p)); }
inline int32_t I32(const char* p) { return int32_t(U32(p)); }
inline int64_t I64(const char* p) { return int64_t(U64(p)); }
inline float F32(const char* p) { return std::bit_cast<float>(U32(p)); }
inline double F64(const char* p) { return std::bit_cast<double>(U64(p)); }

// A number of type T (an integer of 1, 2, 4 or 8 bytes) at p.
template <typename T> T Le(const char* p)
{
    static_assert(std::is_integral_v<T>, "only integers are read by type");
    if constexpr (sizeof(T) == 1)
        return T(U8(p));
    else if constexpr (sizeof(T) == 2)
        return T(U16(p));
    else if constexpr (sizeof(T) == 4)
        return T(U32(p));
    else {
        static_assert(sizeof(T) == 8, "no such integer size on disk");
        return T(U64(p));
    }
}

}  // namespace ods
