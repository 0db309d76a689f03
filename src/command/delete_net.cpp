#include "command/delete_net.h"

#include <cstring>

#include "command/carry_over.h"
#include "command/cmd_report.h"
#include "command/deletion_outcome.h"
#include "command/deletion_rules.h"
#include "command/deletion_step.h"
#include "daemon/orva_gettsct.h"
#include "db/orva_io.h"
#include "db/orva_tasn_rec.h"
#include "util/orva_names.h"

namespace {

constexpr const char* FN = "delete_net";
constexpr const char* SRC = "delete_net";

// The job net name as a C string, whatever the record holds.
void net_name_of(const tasn_rec& n, char (&out)[sizeof n.tasknet_name + 1]) {
    std::memcpy(out, n.tasknet_name, sizeof n.tasknet_name);
    out[sizeof n.tasknet_name] = '\0';
}

// A name that does not fit is left out: nothing of another name is removed.
void unlink_in_db(const char* db_path, orva_db_place place, const char* file) {
    char path[2048];
    if (orva_name_in_db(path, sizeof path, db_path, place, file)) JOBSCH_dbfile_unlink(path);
}

// Marks every job net in memory as being saved for deletion; the file is
// written only after every check passed.
void mark_nets(tasn_rec* nets) {
    for (tasn_rec* n = nets; n != nullptr; n = n->next) mark_net_for_deletion(*n);
}

}  // namespace

void delete_net_files(const tasn_rec* list, const char* db_path, const char* project) {
    for (const tasn_rec* n = list; n != nullptr; n = n->next) {
        char net[sizeof n->tasknet_name + 1];
        net_name_of(*n, net);
        char file[128];
        if (orva_name_net_param(file, sizeof file, project, net)) {
            unlink_in_db(db_path, orva_db_place::prop, file);
            unlink_in_db(db_path, orva_db_place::backup, file);
        }
        if (orva_name_net_log(file, sizeof file, project, net))
            unlink_in_db(db_path, orva_db_place::top, file);
    }
}

int delete_net(TSCT* table, const char* db_path, const char* project, int mod, int after_group) {
    cmd_tracef(FN, "START : projectname = %s", project);

    held_files h(db_path, project);
    int result = DEL_OK;
    if (!h.open_net_file(SRC, __LINE__, FN, &result)) return result;
    if (!h.read_nets(SRC, __LINE__, FN, &result)) return result;

    const carry_options opt{tsct_carry_option(table), tsct_carry_option2(table)};
    // After the groups, the job nets outside groups were checked already;
    // only an executing job net still refuses the project.
    const net_pass pass = after_group == 1 ? net_pass::after_groups : net_pass::no_groups;
    if (const int refused = cmd_check_nets(h.nets, pass, mod, opt, FN, project); refused != DEL_OK)
        return refused;
    mark_nets(h.nets);

    if (set_net_info(h.nets, db_path, project, h.net_fd) == nullptr) {
        h.release();
        return cmd_refuse_file(SRC, __LINE__, FN, "set_net_info", 10317, "writing", h.net_path,
                               project);
    }
    // While the job net file is still held, so that the daemon cannot start
    // on the job nets before their files are gone.
    delete_net_files(h.nets, db_path, project);
    return cmd_hand_over(h, table, del_daemon::net, SRC, __LINE__, FN, project);
}
