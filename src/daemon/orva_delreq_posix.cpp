// Deletion requests to the scheduler daemons over System V message queues.
#include "daemon/orva_delreq.h"

#if defined(_WIN32)
#error "the deletion request send has no Windows form yet"
#endif

#include <sys/ipc.h>
#include <sys/msg.h>

#include <cerrno>
#include <cstring>

#include "daemon/orva_gettsct.h"

int jobsch_send_delete_request(int msqid, const char* project) {
    if (project == nullptr) {
        errno = EINVAL;
        return -1;
    }
    del_request request{};
    std::size_t len = ::strnlen(project, sizeof request.text);
    if (len >= sizeof request.text) {
        errno = EINVAL;
        return -1;
    }
    request.type = DEL_REQUEST_TYPE;
    // The bytes after the terminator are zero (the whole request starts
    // zeroed) and are not sent anyway.
    std::memcpy(request.text, project, len + 1);
    return ::msgsnd(msqid, &request, len + 1, 0) == 0 ? 0 : -1;
}

int jobsch_request_delete(const TSCT* table, del_daemon to, const char* project) {
    return jobsch_send_delete_request(
        to == del_daemon::group ? tsct_gr_msqid(table) : tsct_us_msqid(table), project);
}
