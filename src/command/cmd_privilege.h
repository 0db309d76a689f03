// Whether the caller may delete projects.
#pragma once

// The POSIX build: the effective user is the superuser. (The Windows build
// asks for membership of the administrators' group.)
bool cmd_caller_privileged();
