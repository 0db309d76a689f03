// The daemon control table: the temp file's record and the shared memory
// segment it names.
#include "daemon/orva_gettsct_os.h"

#if defined(_WIN32)
#error "the control table attach has no Windows form yet"
#endif

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "config/ORVA_ini_read.h"
#include "log/ORVA_detail_errlog.h"
#include "platform/orva_path.h"
#include "platform/posix/orva_guard.h"
#include "platform/posix/orva_sys.h"

namespace {

using orva::fd_guard;

constexpr const char* kSource = kGettsctSource;
// The temp record: three 32-bit words, the segment id second.
constexpr std::size_t kTempSize = 12;
constexpr std::size_t kTempShmidOffset = 4;

}  // namespace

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

namespace {

TSCT* attach(int shmid, const char* temp_path) {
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

constexpr const char* kTempName = "temp";

}  // namespace

TSCT* GetTsct(const char* db_path) {
    if (db_path == nullptr) {
        detail_errlog(
            kGettsctSource, __LINE__, "GetTsct", "", 0, 0,
            "A specified parameter is wrong. \n jobdb_path=NULL\nInternal logical error.");
        return TSCT_NONE;
    }
    char temp_path[4096];
    if (orva_path_join(temp_path, sizeof temp_path, db_path, kTempName) >= sizeof temp_path) {
        detail_errlog(kGettsctSource, __LINE__, "GetTsct", "", 0, 0,
                      "A specified parameter is wrong. \n jobdb_path is too long.\nInternal "
                      "logical error.");
        return TSCT_NONE;
    }
    // No temp file means no daemon: a normal answer, so no dump of our own.
    if (FileSearch2(db_path, kTempName) != 0) return TSCT_NONE;

    int shmid = GetShmid(temp_path);
    if (shmid == -1) return TSCT_NONE;

    return attach(shmid, temp_path);
}

std::int32_t tsct_us_msqid(const TSCT* t) { return tsct_read_word(t, tsct_layout.us_msqid); }
std::int32_t tsct_gr_msqid(const TSCT* t) { return tsct_read_word(t, tsct_layout.gr_msqid); }

// The segment was checked at the attach to hold all 256 entries.
int tsct_prj_entries(const TSCT*) { return TSCT_PRJ_MAX; }

int tsct_prj_snapshot(const TSCT* table, tsct_prj_copy* out) {
    static_assert(sizeof(tsct_prj_copy) == TSCT_PRJ_MAX * TSCT_PRJ_ENTRY_SIZE);
    return tsct_prj_copy_into(table, &out->entry[0][0], TSCT_PRJ_MAX);
}
