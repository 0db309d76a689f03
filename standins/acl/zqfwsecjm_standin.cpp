// Stand-in of the product's access-control library. It offers the entry
// points the command binds and records every JmDeleteTarget call, so that
// tests can see which targets were deleted.
//
//   ORVA_STANDIN_ACL_LOG   file to which each call appends one line:
//                          "JmDeleteTarget\ttarget=<name>\tresult=<0|1>"
//   ORVA_STANDIN_ACL_FAIL  "C1,C2": JmDeleteTarget fails with these two codes
//
// Built three times: complete, without the required JmListAccessFree
// (ORVA_STANDIN_ACL_NO_REQUIRED) and without the extended JmCheckAdmins
// (ORVA_STANDIN_ACL_NO_EXTENDED).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "access/orva_access_check.h"

namespace {

void record(const char* line) {
    const char* path = std::getenv("ORVA_STANDIN_ACL_LOG");
    if (path == nullptr || *path == '\0') return;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, line, std::strlen(line));
    (void)ignored;
    ::close(fd);
}

}  // namespace

#define ORVA_STANDIN_ENTRY(name) \
    extern "C" int name(void) {  \
        record(#name "\n");      \
        return 0;                \
    }

extern "C" int JmDeleteTarget(std::intptr_t, const char* target, std::intptr_t, std::intptr_t,
                              std::intptr_t, std::intptr_t, std::intptr_t, std::int32_t* codes) {
    int c1 = 0, c2 = 0;
    const char* fail = std::getenv("ORVA_STANDIN_ACL_FAIL");
    const bool failing = fail != nullptr && std::sscanf(fail, "%d,%d", &c1, &c2) == 2;
    if (codes != nullptr) {
        codes[0] = failing ? c1 : 0;
        codes[1] = failing ? c2 : 0;
    }
    char line[2048];
    std::snprintf(line, sizeof(line), "JmDeleteTarget\ttarget=%s\tresult=%d\n",
                  target != nullptr ? target : "(null)", failing ? 1 : 0);
    record(line);
    return failing ? 1 : 0;
}
// The command binds this signature; a drift breaks the build here.
static_assert(std::is_same_v<decltype(&JmDeleteTarget), JmDeleteTarget_fn>);

ORVA_STANDIN_ENTRY(JmCreateTarget)
ORVA_STANDIN_ENTRY(JmSetAccess)
ORVA_STANDIN_ENTRY(JmCheckAccess)
ORVA_STANDIN_ENTRY(JmChangeOwner)
ORVA_STANDIN_ENTRY(JmListAccessTarget)
ORVA_STANDIN_ENTRY(JmListAccessUser)
#ifndef ORVA_STANDIN_ACL_NO_REQUIRED
ORVA_STANDIN_ENTRY(JmListAccessFree)
#endif
ORVA_STANDIN_ENTRY(JmCheckAccessEx2)
ORVA_STANDIN_ENTRY(JmListAccessTargetEx2)
ORVA_STANDIN_ENTRY(JmGetOSUser)
ORVA_STANDIN_ENTRY(JmGetUserMode)
#ifndef ORVA_STANDIN_ACL_NO_EXTENDED
ORVA_STANDIN_ENTRY(JmCheckAdmins)
#endif
