// Group file record layer: reading a project's whole group file into a
// list, and the process-wide group file.
//
// The group file is shared with the scheduler daemons, which read it with the
// same layout and take the same whole-file locks (db/orva_io). A group record
// is followed by exactly grp_net_count entries; nothing else separates or
// orders the records, so a reader that finds another count refuses the file.
// Records read from the file may hold text fields without their terminating
// zero and counts that are out of range; every access here is bounded by the
// field or array size.
#include <cstdio>
#include <cstring>

#include "db/orva_block_io.h"
#include "db/orva_db_dump.h"
#include "db/orva_grp_core.h"
#include "db/orva_io.h"

using namespace grp_core;

JOBSCH_FILE* grp_rec_file = nullptr;

namespace {

// One record from the block reader, judged as the single read of that record
// would have been: a short record is used up by it.
read_result fill_record(db_block_reader& reader, std::size_t size) {
    const auto got = reader.fill(size);
    if (got < 0) return read_result::failed;
    if (static_cast<std::size_t>(got) == size) return read_result::full;
    if (got == 0) return read_result::end;
    reader.consume(static_cast<std::size_t>(got));
    return read_result::short_read;
}

// The whole file, tag by tag; with_entries false keeps the group records
// alone, but reads and checks every entry all the same.
grp_rec* read_groups(const char* db_path, const char* project, orva_handle fd, bool with_entries) {
    db_owned_file own;
    if (db_is_handle(fd)) {
        if (JOBSCH_dbfile_rewind(fd) < 0) {
            const int err = JOBSCH_dbfile_get_errno();
            db_dump(SOURCE, __LINE__, "get_grp_info", ORVA_DB_CALL_SEEK_SET, err,
                    "Failed in the operation of the file. \n fd=" ORVA_DB_FD "\n " ORVA_DB_SEEK_SET
                    " error.",
                    db_handle_shown(fd));
            db_fail(CES_LSEEK, err);
            return nullptr;
        }
    } else {
        if (!db_names_ok(db_path, project, NAMES)) return nullptr;
        fd = db_open_own(own, db_path, orva_db_place::top, project, orva_db_file::group, "v");
        if (!db_is_handle(fd)) return nullptr;
    }

    db_list::chain<grp_rec> list;
    db_block_reader reader(fd);
    read_result last;
    // Each group's entries are counted as they are read, so that the check
    // at the end needs no second walk over every entry; a wrong count is
    // reported only there, after whatever else the rest of the file holds.
    bool counts_agree = true;
    for (;;) {
        last = fill_record(reader, sizeof(grp_record));
        if (last != read_result::full) break;
        const unsigned char* image = reader.data();
        if (std::memcmp(image, GRP_REC_TAG, GRP_TAG_SIZE) != 0) {
            db_fail(CEA_FILEBRK);
            return nullptr;
        }
        grp_rec* g = group_from_image(image);
        if (g == nullptr) return nullptr;
        reader.consume(sizeof(grp_record));
        list.push(g);

        grp_netinfo* tail = nullptr;
        const std::int32_t count = g->rec.grp_net_count.get();
        std::int32_t entries = 0;
        for (; entries < count; ++entries) {
            const read_result r = fill_record(reader, sizeof(grp_net_record));
            if (r == read_result::failed) {
                // The position after a failed read is not known: reading on
                // could take any bytes for the next record.
                fail_sys(CES_READ);
                return nullptr;
            }
            // End of file or a short entry: the count check below (or the
            // next group read) reports the broken file.
            if (r != read_result::full) break;
            const unsigned char* entry = reader.data();
            if (std::memcmp(entry, GRP_NETINFO_TAG, GRP_TAG_SIZE) != 0) {
                db_fail(CEA_FILEBRK);
                return nullptr;
            }
            if (with_entries) {
                grp_netinfo* e = entry_from_image(entry);
                if (e == nullptr) return nullptr;
                (tail ? tail->next : g->netinfo) = e;
                tail = e;
            }
            reader.consume(sizeof(grp_net_record));
        }
        if (entries != count) counts_agree = false;
    }

    if (last == read_result::failed) {
        fail_sys(CES_READ);
        return nullptr;
    }
    if (last == read_result::short_read || !counts_agree) {
        db_fail(CEA_FILEBRK);
        return nullptr;
    }
    return list.release();
}

}  // namespace

grp_rec* get_grp_info(const char* db_path, const char* project, orva_handle fd) {
    return read_groups(db_path, project, fd, true);
}

grp_rec* get_grp_records(const char* db_path, const char* project, orva_handle fd) {
    return read_groups(db_path, project, fd, false);
}

int grp_rec_file_open(const char* db_path, const char* project, const char* mode) {
    if (db_path == nullptr || project == nullptr || mode == nullptr) {
        db_fail(CEA_BADARG);
        return 0;
    }
    if (!db_names_ok(db_path, project, NAMES)) return 0;
    return db_slot_open(grp_rec_file, db_path, project, orva_db_file::group, mode);
}

void grp_rec_file_close() { db_slot_close(grp_rec_file); }
