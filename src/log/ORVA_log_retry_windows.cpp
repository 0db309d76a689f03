// The log files' retry parameters from the custom parameter file.
#include "log/ORVA_log_retry.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "config/orva_env_paths.h"

namespace {

// The integer rule of the settings readers: one to four decimal digits and
// nothing else, else -1 (missing key, empty value, a sign, other text).
int read_number(const char* file, const char* key) {
    std::array<char, 16> value{};
    GetPrivateProfileStringA("LOG_FILE", key, "", value.data(), static_cast<DWORD>(value.size()),
                             file);
    const std::size_t n = std::strlen(value.data());
    if (n == 0 || n > 4) return -1;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (value[i] < '0' || value[i] > '9') return -1;
        v = v * 10 + (value[i] - '0');
    }
    return v;
}

log_retry_params load() {
    log_retry_params p{30, 1000, 2};
    std::array<char, ENV_PATH_SIZE> dir{};
    if (ENV_getpath(2, dir.data(), 0) != 0) return p;
    std::array<char, ENV_PATH_SIZE + 32> file{};
    const int n =
        std::snprintf(file.data(), file.size(), "%s\\zqjmsrv\\etc\\custom.ini", dir.data());
    if (n < 0 || static_cast<std::size_t>(n) >= file.size()) return p;
    if (const int v = read_number(file.data(), "RETRY_COUNT"); v != -1) p.count = v;
    if (const int v = read_number(file.data(), "RETRY_WAIT_TIME"); v != -1) p.wait_ms = v;
    if (const int v = read_number(file.data(), "RETRY_WAIT_INTERVAL"); v != -1) p.interval = v;
    return p;
}

}  // namespace

const log_retry_params& ORVA_log_retry() {
    static const log_retry_params params = load();
    return params;
}

void ORVA_log_retry_sleep(int ms) { Sleep(static_cast<DWORD>(ms)); }
