// Paths: the build's separator and joining a directory with a name. Every
// path the library layers build goes through these, so that the Windows
// build joins with its own separator.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#if defined(_WIN32)
inline constexpr char ORVA_PATH_SEP = '\\';
#else
inline constexpr char ORVA_PATH_SEP = '/';
#endif
inline constexpr char ORVA_PATH_SEP_STR[] = {ORVA_PATH_SEP, '\0'};

// The longest path the system takes, terminator included (PATH_MAX here;
// the POSIX form checks that the two agree).
#if defined(_WIN32)
inline constexpr std::size_t ORVA_PATH_MAX = 260;
#else
inline constexpr std::size_t ORVA_PATH_MAX = 4096;
#endif

// dir + separator + name. The separator is written even when dir ends with
// one or is empty: the callers' files are named exactly as they always were.
std::string orva_path_join(std::string_view dir, std::string_view name);

// The same into a caller's buffer, with snprintf's contract: the result is
// the length the joined path needs (without the NUL), so a result >= size
// means it was cut (and `out` holds the cut, NUL-terminated text). A size of
// 0 writes nothing.
std::size_t orva_path_join(char* out, std::size_t size, std::string_view dir,
                           std::string_view name);
