// Job net file reader and writer: whatever bytes "<P>.dbx" holds, the three
// readers and the dump stay within memory; a file the full reader accepts is
// written back byte for byte, reads back to the same list, and the
// net-only reader and the target reader agree with it.
#include <cstring>
#include <string>
#include <vector>

#include "db/orva_io.h"
#include "db/orva_tasn_rec.h"
#include "fuzz_support.h"
#include "util/cmd_status.h"

namespace {

constexpr const char* PROJECT = "P1";

int count_nets(const tasn_rec* list) {
    int n = 0;
    for (; list != nullptr; list = list->next) ++n;
    return n;
}

int count_jobs(const tast_rec* jobs) {
    int n = 0;
    for (; jobs != nullptr; jobs = jobs->next) ++n;
    return n;
}

bool same_names(const tasn_rec* a, const tasn_rec* b) {
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next)
        if (std::memcmp(a->tasknet_name, b->tasknet_name, sizeof a->tasknet_name) != 0)
            return false;
    return a == nullptr && b == nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orva_fuzz::root();
    orva_fuzz::quiet_stdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& db = orva_fuzz::db_dir();
    const std::string path = db + "/" + PROJECT + ".dbx";
    orva_fuzz::write_file(path, data, size);
    cmd_error_init();

    tasn_rec* full = get_net_info(db.c_str(), PROJECT, -1);
    tasn_rec* nets = get_net_info2(db.c_str(), PROJECT, -1);
    if (full != nullptr) {
        // Every job count agreed with its record, so skipping the jobs by
        // count lands on the same job nets.
        ORVA_FUZZ_CHECK(nets != nullptr);
        ORVA_FUZZ_CHECK(same_names(full, nets));
        for (const tasn_rec* n = nets; n != nullptr; n = n->next)
            ORVA_FUZZ_CHECK(n->task == nullptr);

        char name[sizeof full->tasknet_name + 1] = {};
        std::memcpy(name, full->tasknet_name, sizeof full->tasknet_name);
        tasn_rec* target = nullptr;
        tasn_rec* with_target = get_net_info_target(db.c_str(), PROJECT, -1, name, &target);
        if (std::strlen(name) < sizeof full->tasknet_name) {
            // A terminated name finds its job net (the first of that name).
            ORVA_FUZZ_CHECK(with_target != nullptr && target != nullptr);
            ORVA_FUZZ_CHECK(count_nets(with_target) == count_nets(full));
        }
        tasn_rec_dispose(with_target);

        // Ordering the jobs of each job net (on a copy) keeps every job,
        // whatever numbers and predecessors the file gives them; an order
        // built numbers them 1, 2, ...
        for (tasn_rec* n = full; n != nullptr; n = n->next) {
            tast_rec* copy = tast_rec_dup(n->task);
            const int jobs = count_jobs(copy);
            std::vector<std::int32_t> order(static_cast<std::size_t>(jobs) + 1);
            tast_rec* ordered = tast_rec_formalize(copy, order.data());
            ORVA_FUZZ_CHECK(count_jobs(copy) == jobs);
            if (ordered != nullptr) {
                ORVA_FUZZ_CHECK(ordered == copy);
                int want = 1;
                for (const tast_rec* j = ordered; j != nullptr; j = j->next, ++want) {
                    ORVA_FUZZ_CHECK(j->task_number == want);
                    // Predecessors first, named by their new numbers, ascending.
                    unsigned last = 0;
                    for (std::uint32_t k = 0; k < j->previous_task_number.get(); ++k) {
                        const unsigned p = j->previous_task_num[k];
                        ORVA_FUZZ_CHECK(p >= last && p >= 1 && p < static_cast<unsigned>(want));
                        last = p;
                    }
                }
            }
            tast_rec_dispose(copy);
        }

        tasn_rec_print(full);
        for (tasn_rec* n = full; n != nullptr; n = n->next) tast_rec_print(n->task);

        // The writer rewrites the records as read: the same bytes.
        ORVA_FUZZ_CHECK(set_net_info(full, db.c_str(), PROJECT, -1) == full);
        const std::string written = orva_fuzz::read_file(path);
        ORVA_FUZZ_CHECK(written.size() == size);
        ORVA_FUZZ_CHECK(size == 0 || std::memcmp(written.data(), data, size) == 0);
        tasn_rec* again = get_net_info(db.c_str(), PROJECT, -1);
        ORVA_FUZZ_CHECK((again != nullptr) == (full != nullptr));
        ORVA_FUZZ_CHECK(same_names(full, again));
        tasn_rec_dispose(again);

        // The same through the caller's descriptor, opened and locked as the
        // command opens it: the readers rewind it, the writer cuts it.
        const int fd = JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
        ORVA_FUZZ_CHECK(fd >= 0);
        tasn_rec* by_fd = get_net_info(db.c_str(), PROJECT, fd);
        ORVA_FUZZ_CHECK(same_names(full, by_fd));
        tasn_rec* nets_by_fd = get_net_info2(db.c_str(), PROJECT, fd);
        ORVA_FUZZ_CHECK(same_names(full, nets_by_fd));
        ORVA_FUZZ_CHECK(set_net_info(by_fd, db.c_str(), PROJECT, fd) == by_fd);
        JOBSCH_dbfile_close(fd);
        ORVA_FUZZ_CHECK(orva_fuzz::read_file(path) == written);
        tasn_rec_dispose(by_fd);
        tasn_rec_dispose(nets_by_fd);
    } else {
        tasn_rec_dispose(get_net_info_target(db.c_str(), PROJECT, -1, "N1", nullptr));
    }
    tasn_rec_dispose(full);
    tasn_rec_dispose(nets);
    return 0;
}
