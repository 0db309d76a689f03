// The binding state of the access-control library shared by the portable
// part (orva_access_check.cpp) and the system part that loads the library
// (orva_access_check_posix.cpp, orva_access_check_windows.cpp).
#pragma once
#include <array>
#include <cstddef>

struct acl_name {
    const char* name;
    bool required;
};

// The thirteen names, in look-up order: the eight required ones first, then
// the five extended ones.
extern const std::array<acl_name, 13> acl_names;

// One address per name (p_CreateTarget ... p_CheckAdmins), or nullptr.
extern std::array<void*, 13> acl_bound;

// Error texts of the wrappers are formatted here.
extern char acl_err_buf[1024];

// Forgets every bound address (the system part unloads the library).
void acl_forget();
