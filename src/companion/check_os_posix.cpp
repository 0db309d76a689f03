/*
 * Answers the examination's questions about files, the daemon's shared memory id and its message
 * queues by status calls alone, and keeps standard error on /dev/null while a guard object lives.
 */
#if defined(_WIN32)
#error "check_os_posix.cpp: the companion's examination has no Windows form yet"
#endif

#include <fcntl.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "companion/check_os.h"
#include "daemon/orva_gettsct.h"

int check_presence(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return 1;
    // errno stays as lstat set it for the caller to put into words; ENOTDIR, for one, counts as a
    // failed test, not as absent.
    return errno == ENOENT ? 0 : -1;
}

bool check_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool check_is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool check_is_empty_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && st.st_size == 0;
}

bool check_daemon_has_temp_file() { return true; }

int check_shmid(const std::string& temp_path) { return GetShmid(temp_path.c_str()); }

int check_queue_id(const TSCT* table, bool group) {
    return group ? tsct_gr_msqid(table) : tsct_us_msqid(table);
}

bool check_queue(int msqid, long* waiting) {
    struct msqid_ds ds;
    if (msqid < 0 || ::msgctl(msqid, IPC_STAT, &ds) != 0) return false;
    *waiting = static_cast<long>(ds.msg_qnum);
    return true;
}

check_stderr_silenced::check_stderr_silenced() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    null_ = ::open("/dev/null", O_WRONLY);
    // Redirected only if both descriptors were obtained: without the saved copy the destructor
    // could not bring stderr back.
    if (saved_ >= 0 && null_ >= 0) ::dup2(null_, STDERR_FILENO);
}

check_stderr_silenced::~check_stderr_silenced() {
    // Flushed while descriptor 2 still leads to /dev/null, so held text does not appear after the
    // restore.
    std::fflush(stderr);
    if (saved_ >= 0) {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    if (null_ >= 0) ::close(null_);
}
