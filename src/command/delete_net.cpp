#include "command/delete_net.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "command/carry_over.h"
#include "command/cmd_report.h"
#include "command/deletion_outcome.h"
#include "command/deletion_rules.h"
#include "command/deletion_step.h"
#include "daemon/orva_gettsct.h"
#include "db/orva_io.h"
#include "db/orva_tasn_rec.h"
#include "util/cmd_status.h"
#include "util/orva_names.h"

namespace {

constexpr const char* FN = "delete_net";
constexpr const char* SRC = "delete_net";

constexpr std::size_t NAME_SIZE = sizeof tasn_rec::tasknet_name + 1;
using net_name = std::array<char, NAME_SIZE>;

// The job net name as a C string (out: NAME_SIZE bytes), whatever the record
// holds.
void net_name_of(const tasn_rec& n, char* out) {
    std::memcpy(out, n.tasknet_name, sizeof n.tasknet_name);
    out[sizeof n.tasknet_name] = '\0';
}

// The three directories the files of a project's job nets are in, each
// looked up once for all of them (JOBSCH_dbdir_open): the parameter files in
// jobschprop, their backups in jobschbackup, the log files in the database
// directory.
class net_file_dirs {
public:
    explicit net_file_dirs(const char* db_path) : db_path_(db_path) {
        const jobsch_dbdir& top = dirs_[index(orva_db_place::top)];
        JOBSCH_dbdir_open(&dirs_[index(orva_db_place::top)], db_path);
        for (const orva_db_place place : {orva_db_place::prop, orva_db_place::backup})
            JOBSCH_dbdir_open_below(&dirs_[index(place)], &top, orva_db_place_dir(place));
    }
    ~net_file_dirs() {
        for (jobsch_dbdir& d : dirs_) JOBSCH_dbdir_close(&d);
    }
    net_file_dirs(const net_file_dirs&) = delete;
    net_file_dirs& operator=(const net_file_dirs&) = delete;

    // The parameter files and the log file of one job net. A name that does
    // not fit is left out: nothing of another name is removed.
    void remove(const char* net, const char* project) const {
        char file[128];
        if (orva_name_net_param(file, sizeof file, project, net)) {
            unlink(orva_db_place::prop, file);
            unlink(orva_db_place::backup, file);
        }
        if (orva_name_net_log(file, sizeof file, project, net)) unlink(orva_db_place::top, file);
    }

private:
    static std::size_t index(orva_db_place place) {
        return place == orva_db_place::top ? 0 : place == orva_db_place::prop ? 1 : 2;
    }
    void unlink(orva_db_place place, const char* file) const {
        char path[2048];
        if (orva_name_in_db(path, sizeof path, db_path_, place, file))
            JOBSCH_dbdir_unlink(&dirs_[index(place)], path);
    }

    const char* db_path_;
    jobsch_dbdir dirs_[3];
};

}  // namespace

void delete_net_files(const tasn_rec* list, const char* db_path, const char* project) {
    const net_file_dirs dirs(db_path);
    for (const tasn_rec* n = list; n != nullptr; n = n->next) {
        char net[NAME_SIZE];
        net_name_of(*n, net);
        dirs.remove(net, project);
    }
}

int delete_net(TSCT* table, const char* db_path, const char* project, int mod, int after_group) {
    cmd_tracef(FN, "START : projectname = %s", project);

    held_files h(db_path, project);
    int result = DEL_OK;
    if (!h.open_net_file(SRC, __LINE__, FN, &result)) return result;

    // The whole file is read and checked before anything is written or
    // told, so that a broken file is a file error whatever its job nets say.
    const carry_options opt{tsct_carry_option(table), tsct_carry_option2(table)};
    // After the groups, the job nets outside groups were checked already;
    // only an executing job net still refuses the project.
    const net_pass pass = after_group == 1 ? net_pass::after_groups : net_pass::no_groups;
    long nets = 0;
    if (!h.check_nets(pass, mod, opt, SRC, __LINE__, FN, &result, &nets)) return result;

    // The names are all that is kept of the job nets: their files go once
    // the marks are written.
    std::unique_ptr<net_name[]> names(new (std::nothrow) net_name[static_cast<std::size_t>(nets)]);
    if (names == nullptr) {
        cmd_error_set(CES_MALLOC);
        cmd_exit_set(MALLOC_EXIT);
        h.release();
        return cmd_refuse_file(SRC, __LINE__, FN, "malloc", 10316, "reading", h.net_path, project);
    }
    long named = 0;
    // Marked one by one as they are read again, and written back behind the
    // read position; every check passed, under the same lock.
    if (!rewrite_net_info2(
            db_path, project, h.net_fd, nets,
            [&](tasn_rec& n) {
                mark_net_for_deletion(n);
                if (named < nets) net_name_of(n, names[named++].data());
            },
            NET_MARK_BYTES, &h.net_view)) {
        h.release();
        return cmd_refuse_file(SRC, __LINE__, FN, "set_net_info", 10317, "writing", h.net_path,
                               project);
    }
    // While the job net file is still held, so that the daemon cannot start
    // on the job nets before their files are gone.
    {
        const net_file_dirs dirs(db_path);
        for (long i = 0; i < named; ++i) dirs.remove(names[i].data(), project);
    }
    return cmd_hand_over(h, table, del_daemon::net, SRC, __LINE__, FN, project);
}
