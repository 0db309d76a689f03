// Integers stored in a record image in a fixed byte order.
//
// The database records are raw images shared byte for byte with the daemons.
// The POSIX build stores them big-endian on every CPU, the Windows build
// little-endian. A field is declared with one of the types below, so that a
// record struct is exactly its image (read and written in one piece, no
// padding, alignment 1) and every access converts between the file's order
// and the CPU's. Raw buffers are never cast to integers.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace orva {

template <typename T, std::endian Order>
struct stored_int {
    static_assert(std::is_integral_v<T>);
    unsigned char bytes[sizeof(T)];

    constexpr T get() const {
        using U = std::make_unsigned_t<T>;
        U v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            std::size_t k = (Order == std::endian::big) ? i : sizeof(T) - 1 - i;
            v = static_cast<U>((v << 8) | bytes[k]);
        }
        return static_cast<T>(v);
    }
    constexpr void set(T value) {
        using U = std::make_unsigned_t<T>;
        U v = static_cast<U>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            std::size_t k = (Order == std::endian::big) ? sizeof(T) - 1 - i : i;
            bytes[k] = static_cast<unsigned char>(v & 0xFFu);
            v = static_cast<U>(v >> 8);
        }
    }
    constexpr operator T() const { return get(); }
    constexpr stored_int& operator=(T value) {
        set(value);
        return *this;
    }
};

template <typename T>
using be = stored_int<T, std::endian::big>;
template <typename T>
using le = stored_int<T, std::endian::little>;

using be_s16 = be<std::int16_t>;
using be_u16 = be<std::uint16_t>;
using be_s32 = be<std::int32_t>;
using be_u32 = be<std::uint32_t>;
using be_s64 = be<std::int64_t>;
using le_s16 = le<std::int16_t>;
using le_u16 = le<std::uint16_t>;
using le_s32 = le<std::int32_t>;
using le_u32 = le<std::uint32_t>;
using le_s64 = le<std::int64_t>;

static_assert(sizeof(be_u32) == 4 && alignof(be_u32) == 1);

// A 32-bit flag word holds its flags in the order they are listed. The POSIX
// build puts the first listed flag in the most significant bit, the Windows
// build in the least significant bit.
constexpr std::uint32_t posix_flag_bit(int index) { return 0x80000000u >> index; }
constexpr std::uint32_t windows_flag_bit(int index) { return 0x00000001u << index; }

}  // namespace orva
