// Group file reader and writer: whatever bytes "<P>.grp" holds, reading,
// dumping and ordering the entries stay within memory; a file the reader
// accepts is written back byte for byte and reads back to the same groups;
// ordering a group's entries never loses one, whatever their links.
#include <cstring>
#include <string>

#include "db/orva_grp_rec.h"
#include "db/orva_io.h"
#include "fuzz_support.h"
#include "util/cmd_status.h"

namespace {

constexpr const char* PROJECT = "P1";

int count_entries(const grp_netinfo* e) {
    int n = 0;
    for (; e != nullptr; e = e->next) ++n;
    return n;
}

bool same_groups(const grp_rec* a, const grp_rec* b) {
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next) {
        if (std::memcmp(&a->rec, &b->rec, sizeof a->rec) != 0) return false;
        if (count_entries(a->netinfo) != count_entries(b->netinfo)) return false;
    }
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
    const std::string path = db + "/" + PROJECT + ".grp";
    orva_fuzz::write_file(path, data, size);
    cmd_error_init();

    grp_rec* list = get_grp_info(db.c_str(), PROJECT, -1);
    if (list == nullptr) return 0;
    for (const grp_rec* g = list; g != nullptr; g = g->next)
        ORVA_FUZZ_CHECK(count_entries(g->netinfo) == g->rec.grp_net_count.get());
    grp_rec_print(list);

    for (grp_rec* g = list; g != nullptr; g = g->next) {
        grp_netinfo* copy = grp_netinfo_dup(g->netinfo);
        const int before = count_entries(copy);
        // The result is the ordered chain or nullptr; either way the copy's
        // head still heads a chain of every entry.
        grp_netinfo* ordered = grp_netinfo_formalize(copy);
        ORVA_FUZZ_CHECK(count_entries(copy) == before);
        if (ordered != nullptr) {
            // Numbered 1, 2, ... in execution order: each predecessor has a
            // smaller number, and the predecessors are ascending.
            ORVA_FUZZ_CHECK(ordered == copy);
            int want = 1;
            for (const grp_netinfo* e = ordered; e != nullptr; e = e->next, ++want) {
                ORVA_FUZZ_CHECK(e->rec.net_number.get() == want);
                std::int32_t last = 0;
                for (int i = 0; i < e->rec.prev_net_count.get(); ++i) {
                    const std::int32_t p = e->rec.prev_net_number[i].get();
                    ORVA_FUZZ_CHECK(p >= last && p >= 1 && p < want);
                    last = p;
                }
            }
        }
        grp_netinfo_dispose(copy);
    }

    ORVA_FUZZ_CHECK(set_grp_info(list, db.c_str(), PROJECT, -1) == list);
    const std::string written = orva_fuzz::read_file(path);
    ORVA_FUZZ_CHECK(written.size() == size);
    ORVA_FUZZ_CHECK(std::memcmp(written.data(), data, size) == 0);
    grp_rec* again = get_grp_info(db.c_str(), PROJECT, -1);
    ORVA_FUZZ_CHECK(again != nullptr && same_groups(list, again));
    grp_rec_dispose(again);

    // The same through the caller's descriptor, opened and locked as the
    // command opens it: the reader rewinds it, the writer cuts it.
    const int fd = JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
    ORVA_FUZZ_CHECK(fd >= 0);
    grp_rec* by_fd = get_grp_info(db.c_str(), PROJECT, fd);
    ORVA_FUZZ_CHECK(by_fd != nullptr && same_groups(list, by_fd));
    ORVA_FUZZ_CHECK(set_grp_info(by_fd, db.c_str(), PROJECT, fd) == by_fd);
    JOBSCH_dbfile_close(fd);
    ORVA_FUZZ_CHECK(orva_fuzz::read_file(path) == written);
    grp_rec_dispose(by_fd);
    grp_rec_dispose(list);
    return 0;
}
