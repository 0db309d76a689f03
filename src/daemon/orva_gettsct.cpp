// Finding and attaching the daemon control table; reading its fields.
#include "daemon/orva_gettsct.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/ORVA_ini_read.h"
#include "log/ORVA_detail_errlog.h"
#include "util/orva_guard.h"
#include "util/orva_sys.h"

namespace {

using orva::dir_guard;
using orva::fd_guard;

constexpr const char* kSource = "orva_gettsct";
constexpr const char* kTempName = "temp";
// The temp record: three 32-bit words, the segment id second.
constexpr std::size_t kTempSize = 12;
constexpr std::size_t kTempShmidOffset = 4;

const unsigned char* bytes_of(const TSCT* table) {
    return reinterpret_cast<const unsigned char*>(table);
}

}  // namespace

int FileSearch2(const char* directory, const char* name) {
    dir_guard dir(orva_sys.opendir(directory));
    if (dir.get() == nullptr) {
        int err = errno;
        char text[1200];
        std::snprintf(text, sizeof text, "Failed in the opening of the directory. \n dir=%s",
                      directory);
        detail_errlog(kSource, __LINE__, "FileSearch2", "opendir", 0, err, text);
        return -2;
    }
    // Any kind of entry counts: a "temp" that is not a regular file is found
    // here and refused at the open, with a dump that says so.
    while (struct dirent* entry = orva_sys.readdir(dir.get())) {
        if (std::strcmp(entry->d_name, name) == 0) return 0;
    }
    return 1;
}

int GetShmid(const char* temp_path) {
    char text[1200];
    // The daemon writes temp as a regular file. Anything else in its place
    // (a FIFO would block the open and the read before any time-out) is
    // refused by the settings open, which dumps it.
    const int opened = ORVA_settings_open_fd(temp_path);
    if (opened == -2) return -1;
    fd_guard fd(opened);
    if (fd.get() < 0) {
        int err = errno;
        std::snprintf(text, sizeof text, "Failed in the opening of the file. \n file_name=%s",
                      temp_path);
        detail_errlog(kSource, __LINE__, "GetShmid", "open", 0, err, text);
        return -1;
    }
    unsigned char record[kTempSize];
    ssize_t got = -1;
    int err = 0;
    if (orva_sys.lseek(fd.get(), 0, SEEK_SET) < 0) {
        err = errno;
    } else {
        got = orva_sys.read(fd.get(), record, sizeof record);
        if (got < 0) err = errno;
    }
    // A record shorter than 12 bytes is the daemon still writing it or a
    // broken file; either way it names no segment we could trust, so it is
    // the same read failure (without a system error when the read itself
    // worked).
    if (got != static_cast<ssize_t>(kTempSize)) {
        std::snprintf(text, sizeof text,
                      "Failed in the operation of the file. \n file_name=%s, fd=%d\n read error.",
                      temp_path, fd.get());
        detail_errlog(kSource, __LINE__, "GetShmid", "read", 0, err, text);
        return -1;
    }
    std::int32_t shmid;
    std::memcpy(&shmid, record + kTempShmidOffset, sizeof shmid);
    return shmid;
}

TSCT* GetTsct(const char* db_path) {
    if (db_path == nullptr) {
        detail_errlog(
            kSource, __LINE__, "GetTsct", "", 0, 0,
            "A specified parameter is wrong. \n jobdb_path=NULL\nInternal logical error.");
        return TSCT_NONE;
    }
    char temp_path[4096];
    int n = std::snprintf(temp_path, sizeof temp_path, "%s%s%s", db_path, "/", kTempName);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof temp_path) {
        detail_errlog(kSource, __LINE__, "GetTsct", "", 0, 0,
                      "A specified parameter is wrong. \n jobdb_path is too long.\nInternal "
                      "logical error.");
        return TSCT_NONE;
    }
    // No temp file means no daemon: a normal answer, so no dump of our own.
    if (FileSearch2(db_path, kTempName) != 0) return TSCT_NONE;

    int shmid = GetShmid(temp_path);
    if (shmid == -1) return TSCT_NONE;

    char text[4200];
    void* addr = ::shmat(shmid, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        int err = errno;
        std::snprintf(text, sizeof text,
                      "Failed in the acquisition of the shared memory. \n temp=%s, shmid=%d",
                      temp_path, shmid);
        detail_errlog(kSource, __LINE__, "GetTsct", "shmat", 0, err, text);
        return TSCT_NONE;
    }
    // A temp file left behind by a dead daemon may name an id that the system
    // has since given to some other, smaller segment. Every reader below goes
    // up to 30792 bytes into the table, so such a segment is refused rather
    // than read past its end.
    struct shmid_ds ds;
    int err = 0;
    if (::shmctl(shmid, IPC_STAT, &ds) != 0)
        err = errno;
    else if (ds.shm_segsz < tsct_layout.size)
        err = EINVAL;
    if (err != 0) {
        ::shmdt(addr);
        std::snprintf(text, sizeof text,
                      "Failed in the acquisition of the shared memory. \n temp=%s, shmid=%d",
                      temp_path, shmid);
        detail_errlog(kSource, __LINE__, "GetTsct", "shmctl", 0, err, text);
        return TSCT_NONE;
    }
    return static_cast<TSCT*>(addr);
}

std::int32_t tsct_read_word(const TSCT* table, std::size_t offset) {
    std::int32_t v;
    std::memcpy(&v, bytes_of(table) + offset, sizeof v);
    return v;
}

void tsct_write_word(TSCT* table, std::size_t offset, std::int32_t value) {
    std::memcpy(reinterpret_cast<unsigned char*>(table) + offset, &value, sizeof value);
}

std::int32_t tsct_us_msqid(const TSCT* t) { return tsct_read_word(t, tsct_layout.us_msqid); }
std::int32_t tsct_gr_msqid(const TSCT* t) { return tsct_read_word(t, tsct_layout.gr_msqid); }
std::int32_t tsct_prj_count(const TSCT* t) { return tsct_read_word(t, tsct_layout.prj_count); }
std::uint32_t tsct_carry_option(const TSCT* t) {
    return static_cast<std::uint32_t>(tsct_read_word(t, tsct_layout.carry_option));
}
std::int32_t tsct_init_done1(const TSCT* t) { return tsct_read_word(t, tsct_layout.init_done1); }
std::int32_t tsct_init_done2(const TSCT* t) { return tsct_read_word(t, tsct_layout.init_done2); }
std::int32_t tsct_lang_code(const TSCT* t) { return tsct_read_word(t, tsct_layout.lang_code); }
std::int32_t tsct_subsys_no(const TSCT* t) { return tsct_read_word(t, tsct_layout.subsys_no); }
std::int32_t tsct_time_offset(const TSCT* t) { return tsct_read_word(t, tsct_layout.time_offset); }
std::uint32_t tsct_carry_option2(const TSCT* t) {
    return static_cast<std::uint32_t>(tsct_read_word(t, tsct_layout.carry_option2));
}

const char* tsct_prj_entry_name(const TSCT* table, int i) {
    if (i < 0 || i >= TSCT_PRJ_MAX) return nullptr;
    return reinterpret_cast<const char*>(bytes_of(table) + tsct_layout.prj_table +
                                         static_cast<std::size_t>(i) * TSCT_PRJ_ENTRY_SIZE);
}

int tsct_prj_snapshot(const TSCT* table, tsct_prj_copy* out) {
    static_assert(sizeof(tsct_prj_copy) == TSCT_PRJ_MAX * TSCT_PRJ_ENTRY_SIZE);
    // The copy first, the count after it: the order the readers rely on.
    std::memcpy(out->entry, bytes_of(table) + tsct_layout.prj_table, sizeof out->entry);
    std::int32_t count = tsct_prj_count(table);
    // Project names are far shorter than an entry; a last byte that is not
    // NUL is a torn or foreign entry, and cutting it keeps every search of
    // the copy inside its entry.
    for (auto& e : out->entry) e[TSCT_PRJ_ENTRY_SIZE - 1] = '\0';
    if (count < 0) return 0;
    if (count > TSCT_PRJ_MAX) return TSCT_PRJ_MAX;
    return count;
}
