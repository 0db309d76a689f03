// The POSIX names of a job net's parameter and log files: the file system
// tells case apart, so the job net name is used as it is.
#if defined(_WIN32)
#error "orva_names_posix.cpp: the job net parameter and log file names have no Windows form yet"
#endif
#include <cstdio>
#include <cstring>

#include "util/orva_names.h"

namespace {

bool format_fits(int n, std::size_t size) { return n >= 0 && static_cast<std::size_t>(n) < size; }

bool refuse(char* buf, std::size_t size) {
    if (buf != nullptr && size > 0) buf[0] = '\0';
    return false;
}

}  // namespace

bool orva_name_net_param(char* buf, std::size_t size, const char* project, const char* net) {
    if (buf == nullptr || project == nullptr || net == nullptr) return refuse(buf, size);
    const int n = std::snprintf(buf, size, "%s_%s_%02d%s", project, net,
                                static_cast<int>(std::strlen(project)), ORVA_PARAM_EXT);
    return format_fits(n, size) || refuse(buf, size);
}

bool orva_name_net_log(char* buf, std::size_t size, const char* project, const char* net) {
    if (buf == nullptr || project == nullptr || net == nullptr) return refuse(buf, size);
    const int n = std::snprintf(buf, size, "%s_%s.log", project, net);
    return format_fits(n, size) || refuse(buf, size);
}
