// Who and where this process is: its id, the user it runs as, the host.
#pragma once
#include <cstddef>

// The process id.
long orva_process_id();
// The name of the user this process runs as (the real user, as the audit
// records have it) into out (NUL-terminated, cut to size). Returns 0, or the
// error number of the failed look-up (ENOENT when the user has no name).
int orva_user_name(char* out, std::size_t size);
// The host name into out (NUL-terminated, cut to size). Returns 0, or the
// error number of the failed call.
int orva_host_name(char* out, std::size_t size);
