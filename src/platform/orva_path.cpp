/*
 * Joins by plain concatenation with one added separator; neither form inspects or normalises its
 * parts.
 */
#include "platform/orva_path.h"

#include <cstring>

std::string orva_path_join(std::string_view dir, std::string_view name) {
    std::string path;
    path.reserve(dir.size() + 1 + name.size());
    path.append(dir);
    path.push_back(ORVA_PATH_SEP);
    path.append(name);
    return path;
}

std::size_t orva_path_join(char* out, std::size_t size, std::string_view dir,
                           std::string_view name) {
    const std::size_t need = dir.size() + 1 + name.size();
    if (size == 0) return need;
    std::size_t n = 0;
    auto put = [&](std::string_view part) {
        // One byte stays reserved for the NUL and n never passes size - 1, so room cannot wrap.
        // With size 6, "ab" and "cde" give "ab/cd" and the result 6.
        const std::size_t room = size - 1 - n;
        const std::size_t take = part.size() < room ? part.size() : room;
        if (take > 0) std::memcpy(out + n, part.data(), take);
        n += take;
    };
    put(dir);
    put(std::string_view(&ORVA_PATH_SEP, 1));
    put(name);
    out[n] = '\0';
    return need;
}
