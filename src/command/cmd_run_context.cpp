#include "command/cmd_run_context.h"

#include <cstring>

#include "config/orva_env.h"
#include "platform/orva_path.h"

void cmd_run_context_make(int sys, orva_run_context* out) {
    std::memset(out, 0, sizeof *out);
    out->sys = sys;
    out->db_path_ret = ENV_getpath(1, out->db_path, sys);
    char dir[ORVA_RUN_PATH_SIZE] = {};
    out->comp_dir_ret = orvaenv_getpath(1, dir, sys);
    if (out->comp_dir_ret != 0) return;
    char etc[ORVA_RUN_PATH_SIZE];
    // A directory of the installation is far shorter than the buffers; a cut
    // name is refused (left empty: no settings file, the defaults apply).
    if (orva_path_join(etc, sizeof etc, dir, "etc") >= sizeof etc ||
        orva_path_join(out->settings_file, sizeof out->settings_file, etc, "orvamanager.ini") >=
            sizeof out->settings_file)
        out->settings_file[0] = '\0';
}

const orva_run_context& cmd_run_context_for(int sys, orva_run_context* own) {
    const orva_run_context* run = orva_run_context_current();
    if (run != nullptr && run->sys == sys) return *run;
    cmd_run_context_make(sys, own);
    return *own;
}
