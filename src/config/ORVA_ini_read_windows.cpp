// The system part of the settings readers in the Windows build: opening a
// settings file for the portable stream reader, the integer reading function
// over the system's profile call, and the retry parameters of the custom
// parameter file.
#include "config/ORVA_ini_read_windows.h"
#include "config/ORVA_ini_read.h"
#include "config/orva_env_paths.h"

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "util/orva_dump.h"

namespace {

constexpr const char source_name[] = "PRIVATE\\CommonJ\\ORVA_ini_read";
constexpr const char custom_ini[] = "\\zqjmsrv\\etc\\custom.ini";
constexpr DWORD int_value_size = 256;

struct retry_set {
    const char* section;
    bool loaded;
    orva_retry_params params;
};
retry_set retry_sets[] = {
    {"DATA_FILE", false, ORVA_RETRY_DEFAULTS},
    {"LOG_FILE", false, ORVA_RETRY_DEFAULTS},
};

retry_set* find_set(int set) {
    if (set < 0 || set >= static_cast<int>(std::size(retry_sets))) return nullptr;
    return &retry_sets[set];
}

}  // namespace

// Only a disk file is read: a named pipe or a device in place of a settings
// file could keep the command waiting or feed it endless text.
int ORVA_settings_open_fd(const char* path) {
    if (path == nullptr || path[0] == '\0') return -1;
    HANDLE h =
        ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD type = ::GetFileType(h);
    const bool regular = type == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) != 0 &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (!regular) {
        ::CloseHandle(h);
        char text[1200];
        std::snprintf(text, sizeof text,
                      "The settings file is not a regular file and is not read. \n file_name=%s, "
                      "type=%lu",
                      path, static_cast<unsigned long>(type));
        orva_dump(source_name, __LINE__, "ORVA_settings_open", "GetFileType", 0, 0, text);
        return -2;
    }
    // Flags 0: read-only, and binary (text translation only comes with
    // _O_TEXT); the reader drops the carriage returns itself.
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
    if (fd < 0) ::CloseHandle(h);
    return fd < 0 ? -1 : fd;
}

FILE* ORVA_settings_open(const char* path) {
    const int fd = ORVA_settings_open_fd(path);
    if (fd < 0) return nullptr;
    FILE* fp = ::_fdopen(fd, "rb");
    if (fp == nullptr) ::_close(fd);
    return fp;
}

int ORVA_profile_int_value(const char* file, const char* section, const char* key) {
    if (file == nullptr || file[0] == '\0') return -1;
    char value[int_value_size] = {};
    const DWORD len = ::GetPrivateProfileStringA(section, key, "", value, sizeof value, file);
    if (len == 0 || len >= 5) return -1;
    int number = 0;
    for (DWORD i = 0; i < len; ++i) {
        if (value[i] < '0' || value[i] > '9') return -1;
        number = number * 10 + (value[i] - '0');
    }
    return number;
}

int ORVA_custom_ini_path(char* buf, std::size_t size) {
    if (buf == nullptr || size == 0) return -1;
    buf[0] = '\0';
    char common[ENV_PATH_SIZE] = {};
    if (ENV_getpath(2, common, 0) != 0) return -1;
    const int n = std::snprintf(buf, size, "%s%s", common, custom_ini);
    if (n < 0 || static_cast<std::size_t>(n) >= size) {
        buf[0] = '\0';
        return -1;
    }
    return 0;
}

void ORVA_retry_params_read(int set, orva_retry_params* out) {
    if (out == nullptr) return;
    *out = ORVA_RETRY_DEFAULTS;
    const retry_set* s = find_set(set);
    if (s == nullptr) return;
    // A failed lookup leaves the name empty, which the integer reader refuses.
    char file[ENV_PATH_SIZE + sizeof custom_ini] = {};
    ORVA_custom_ini_path(file, sizeof file);
    const int count = ORVA_profile_int_value(file, s->section, "RETRY_COUNT");
    const int wait = ORVA_profile_int_value(file, s->section, "RETRY_WAIT_TIME");
    const int interval = ORVA_profile_int_value(file, s->section, "RETRY_WAIT_INTERVAL");
    if (count != -1) out->retry_count = count;
    if (wait != -1) out->retry_wait_time = wait;
    if (interval != -1) out->retry_wait_interval = interval;
}

orva_retry_params ORVA_retry_params_get(int set) {
    retry_set* s = find_set(set);
    if (s == nullptr) return ORVA_RETRY_DEFAULTS;
    if (!s->loaded) {
        ORVA_retry_params_read(set, &s->params);
        s->loaded = true;
    }
    return s->params;
}

void ORVA_retry_params_set(int set, const orva_retry_params* p) {
    retry_set* s = find_set(set);
    if (s == nullptr || p == nullptr) return;
    s->params = *p;
    s->loaded = true;
}

int ORVA_retry_sleep_due(int failures, const orva_retry_params* p) {
    if (failures <= 0) return 0;
    const orva_retry_params& r = p != nullptr ? *p : ORVA_RETRY_DEFAULTS;
    // In 64 bits: an interval of INT_MAX must not wrap when 1 is added.
    const long long every = r.retry_wait_interval < 0 ? 1 : r.retry_wait_interval + 1LL;
    return failures % every == 0 ? 1 : 0;
}

void ORVA_retry_pause(int failures, const orva_retry_params* p) {
    if (ORVA_retry_sleep_due(failures, p) == 0) return;
    const int wait = p != nullptr ? p->retry_wait_time : ORVA_RETRY_DEFAULTS.retry_wait_time;
    ::Sleep(wait > 0 ? static_cast<DWORD>(wait) : 0);
}
