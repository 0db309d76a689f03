// The system part of the path lookups (orva_env_paths_posix.cpp).
#pragma once
#include <cstddef>

// Replaces buf (size bytes) by the canonical form of its path (links, "."
// and ".." resolved) when that form fits; otherwise, also when the path does
// not exist, buf keeps what it has.
void env_paths_os_resolve(char* buf, std::size_t size);
