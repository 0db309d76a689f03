// Who and where this process is: its id, the user it runs as, the host.
#pragma once
#include <cstddef>

// The process id.
long orva_process_id();
// The id of the user this process runs as (the real user), for texts.
long orva_user_id();
// The name of that user into out (NUL-terminated). Returns 0; 1 when the
// user has no name (errno as the look-up left it, possibly 0); 2 when the
// name does not fit in size bytes (out is then empty).
int orva_user_name(char* out, std::size_t size);
// The host name into out (NUL-terminated). Returns 0, or the error number of
// the failed call (a name that does not fit may be one: out is then empty).
int orva_host_name(char* out, std::size_t size);
// The id of the group `name` into *id; 0, or -1 when there is no such group.
int orva_group_id(const char* name, long* id);
