// The Windows names of a job net's parameter and log files: the file system
// does not tell case apart, so the names carry the map of the job net name's
// upper-case letters (orva_names.cpp).
#include "util/orva_names.h"

bool orva_name_net_param(char* buf, std::size_t size, const char* project, const char* net) {
    return orva_name_net_param_cased(buf, size, project, net);
}

bool orva_name_net_log(char* buf, std::size_t size, const char* project, const char* net) {
    return orva_name_net_log_cased(buf, size, project, net);
}
