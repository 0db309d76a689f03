// The pipe client of the deletion requests.
#include "windows/orva_msgq.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "daemon/orva_delreq.h"
#include "log/ORVA_detail_errlog.h"

// Delivers one deletion request to a daemon over a named pipe and reads the reply into the same
// struct. nt_msgqsnd runs the exchange: cln_msgget waits for the pipe and opens it, cln_msgsnd
// writes and reads one block, then the handle is closed. Both transfers use ORVA_MSGQ_BLOCK on the
// bare struct pointer, so a struct of another size would be cut or overrun; the assertion stops
// such a build.
static_assert(sizeof(del_request) == ORVA_MSGQ_BLOCK, "a request is 1028 bytes on the pipe");

namespace {

constexpr const char* kSource = "orva_msgq";

void dump(int line, const char* function, const char* call, DWORD err, const char* text) {
    detail_errlog(kSource, line, function, call, 0, static_cast<int>(err), text);
}

// snprintf returns the length the whole text needs, so n == size already means a cut path. The
// prefix takes 9 characters, which leaves 250 for the name in a MAX_PATH (260) buffer.
bool pipe_path(char* buf, std::size_t size, const char* name) {
    const int n = std::snprintf(buf, size, "\\\\.\\pipe\\%s", name);
    return n > 0 && static_cast<std::size_t>(n) < size;
}

}  // namespace

bool orva_msgq_pipe_name(char* buf, std::size_t size, const char* name, int subsys) {
    if (buf == nullptr || size == 0) return false;
    const int n = subsys != 0 ? std::snprintf(buf, size, "%s%d", name, subsys)
                              : std::snprintf(buf, size, "%s", name);
    if (n < 0 || static_cast<std::size_t>(n) >= size) {
        // Clears the cut text, which could otherwise name a different pipe.
        buf[0] = '\0';
        return false;
    }
    return true;
}

void* cln_msgget(const char* name) {
    char path[MAX_PATH];
    if (name == nullptr || !pipe_path(path, sizeof path, name)) {
        dump(__LINE__, "cln_msgget", "CreateFile", ERROR_INVALID_NAME, "Failed to CreateFile.\n");
        return ORVA_MSGQ_NO_HANDLE;
    }
    // Tries at a pipe that is not there count; a try that found every
    // instance busy is given back, so a busy daemon is waited for.
    int tries = 0;
    // Keeps the error of the latest failed try, because the dump comes only after the pause and
    // the next pass of the loop.
    DWORD last = 0;
    for (;;) {
        if (tries > 1) {
            dump(__LINE__, "cln_msgget", "WaitNamedPipe", last,
                 "Failed to Connection of The Pipe.\n");
            return ORVA_MSGQ_NO_HANDLE;
        }
        ++tries;
        if (!WaitNamedPipeA(path, NMPWAIT_USE_DEFAULT_WAIT)) {
            last = GetLastError();
            if (last == ERROR_FILE_NOT_FOUND || last == ERROR_SEM_TIMEOUT) {
                Sleep(ORVA_MSGQ_RETRY_MS);
                continue;
            }
            dump(__LINE__, "cln_msgget", "WaitNamedPipe", last, "Failed to WaitNamedPipe.\n");
            return ORVA_MSGQ_NO_HANDLE;
        }
        // The wait reserves nothing: the instance can be taken or vanish before this open, so both
        // cases are handled again below.
        HANDLE h =
            CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        last = GetLastError();
        if (last == ERROR_PIPE_BUSY) {
            // Another client took the instance the wait announced.
            --tries;
            continue;
        }
        if (last == ERROR_FILE_NOT_FOUND) {
            Sleep(ORVA_MSGQ_RETRY_MS);
            continue;
        }
        dump(__LINE__, "cln_msgget", "CreateFile", last, "Failed to CreateFile.\n");
        return ORVA_MSGQ_NO_HANDLE;
    }
}

int cln_msgsnd(void* handle, del_request* request) {
    // A call that worked but moved fewer bytes has no system error of its
    // own: the dump then carries 0, not a stale last error.
    DWORD done = 0;
    BOOL ok = WriteFile(handle, request, ORVA_MSGQ_BLOCK, &done, nullptr);
    if (!ok || done != ORVA_MSGQ_BLOCK) {
        dump(__LINE__, "cln_msgsnd", "WriteFile", ok ? 0 : GetLastError(),
             "Failed to WriteFile.\n");
        return 0;
    }
    // Blocks until the daemon has read the whole request.
    FlushFileBuffers(handle);
    done = 0;
    // The answer overwrites the request, so a caller must fill it again before sending it once
    // more.
    ok = ReadFile(handle, request, ORVA_MSGQ_BLOCK, &done, nullptr);
    if (!ok || done != ORVA_MSGQ_BLOCK) {
        dump(__LINE__, "cln_msgsnd", "ReadFile", ok ? 0 : GetLastError(), "Failed to ReadFile.\n");
        return 0;
    }
    return 1;
}

int nt_msgqsnd(const char* pipe_name, del_request* request) {
    void* handle = cln_msgget(pipe_name);
    if (handle == ORVA_MSGQ_NO_HANDLE) return -1;
    const int sent = cln_msgsnd(handle, request);
    CloseHandle(handle);
    // Turns cln_msgsnd's 1 or 0 into 0 or -1.
    return sent == 1 ? 0 : -1;
}
