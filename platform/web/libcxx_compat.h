#pragma once
// Put before every file of the web build: the libc++ of Debian 12's Emscripten (3.1.6) lacks a few
// C++20 library pieces the game uses. Each is supplied only where the library has none.

#ifdef __cplusplus
#include <version>

#if !defined(__cpp_lib_bit_cast)
#include <type_traits>
namespace std {
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
} // namespace std
#endif

#endif
