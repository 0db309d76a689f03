// Deletion requests to the scheduler daemons over their named pipes.
#include <cstring>

#include "daemon/orva_delreq.h"
#include "daemon/orva_gettsct.h"
#include "windows/orva_msgq.h"

int jobsch_request_delete(const TSCT* table, del_daemon to, const char* project) {
    if (project == nullptr) return -1;
    del_request request{};
    const std::size_t len = ::strnlen(project, sizeof request.text);
    if (len >= sizeof request.text) return -1;
    char pipe[64];
    if (!orva_msgq_pipe_name(pipe, sizeof pipe,
                             to == del_daemon::group ? DEL_PIPE_GROUP : DEL_PIPE_NET,
                             tsct_subsys_no(table)))
        return -1;
    request.type = DEL_REQUEST_TYPE;
    // The bytes after the terminator stay zero: the whole block is sent.
    std::memcpy(request.text, project, len + 1);
    return nt_msgqsnd(pipe, &request);
}
