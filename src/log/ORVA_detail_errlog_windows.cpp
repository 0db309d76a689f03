// The error dump's file: a byte-range lock of the whole file (LockFileEx),
// held across the size check, the rotation and every line of a block, so
// blocks of the many processes of the component never interleave and only
// one of them moves a full file to the backup. Opens and cuts are retried
// with the log files' retry parameters.
#include "log/ORVA_detail_errlog_os.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "log/ORVA_log_retry.h"
#include "util/orva_strtype.h"

namespace {

constexpr DWORD copy_block = 4096;
// The caller's text is cut to this many characters before it is split.
constexpr std::size_t text_max = 1025;
// Room of the system's message text: 1025 characters less the line's format.
constexpr std::size_t message_room = 1025 - (sizeof "%s\r\n" - 1);

HANDLE handle_of(orva_handle h) { return static_cast<HANDLE>(h); }

// Rewind, then set the end there, retried like the open.
bool cut(HANDLE h) {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN)) return false;
    return ORVA_log_retrying([&] { return SetEndOfFile(h) != 0; });
}

}  // namespace

errdump_file::errdump_file(const char* path) {
    HANDLE h = INVALID_HANDLE_VALUE;
    ORVA_log_retrying([&] {
        h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        return h != INVALID_HANDLE_VALUE;
    });
    if (h == INVALID_HANDLE_VALUE) return;
    OVERLAPPED whole{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        CloseHandle(h);
        return;
    }
    fd_ = h;
}

void errdump_file::close() {
    if (fd_ == ORVA_INVALID_HANDLE) return;
    OVERLAPPED whole{};
    UnlockFileEx(handle_of(fd_), 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(handle_of(fd_));
    fd_ = ORVA_INVALID_HANDLE;
}

long long errdump_file::size() const {
    LARGE_INTEGER size{};
    if (fd_ == ORVA_INVALID_HANDLE || !GetFileSizeEx(handle_of(fd_), &size)) return -1;
    return size.QuadPart;
}

bool errdump_file::seek_end() {
    LARGE_INTEGER zero{};
    return fd_ != ORVA_INVALID_HANDLE && SetFilePointerEx(handle_of(fd_), zero, nullptr, FILE_END);
}

bool errdump_file::write(const char* data, std::size_t len) {
    while (len > 0) {
        DWORD put = 0;
        if (!WriteFile(handle_of(fd_), data, static_cast<DWORD>(len), &put, nullptr) || put == 0)
            return false;
        data += put;
        len -= put;
    }
    return true;
}

bool errdump_is_directory(const char* path) {
    const DWORD attr = GetFileAttributesA(path);
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool errdump_rotate(const errdump_file& cur, const char* cur_path) {
    std::array<char, MAX_PATH> bak_path{};
    int n = std::snprintf(bak_path.data(), bak_path.size(), "%s.bak", cur_path);
    if (n < 0 || static_cast<std::size_t>(n) >= bak_path.size()) return false;

    errdump_file bak(bak_path.data());
    if (!bak.ok()) return false;
    HANDLE src = handle_of(cur.handle());
    HANDLE dst = handle_of(bak.handle());
    if (!cut(dst)) return false;
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(src, zero, nullptr, FILE_BEGIN)) return false;
    std::array<char, copy_block> block;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(src, block.data(), copy_block, &got, nullptr)) return false;
        if (got == 0) break;
        DWORD put = 0;
        if (!WriteFile(dst, block.data(), got, &put, nullptr) || put != got) return false;
    }
    bak.close();
    return cut(src);
}

// The text cut to 1025 characters and split at its newlines; each piece that
// is not empty is one line (so the text's empty lines disappear), then one
// empty line. A carriage return that ends a piece belongs to the line break
// of a text written with CRLF. The other control characters, and an asterisk
// that starts a line, are escaped as in every dump, so that a text can never
// forge the header of another block.
bool errdump_os_write_text(errdump_file& fd, const char* text) {
    const std::size_t len = strnlen(text, text_max);
    std::size_t start = 0;
    while (start < len) {
        const char* nl = static_cast<const char*>(std::memchr(text + start, '\n', len - start));
        std::size_t end = nl != nullptr ? static_cast<std::size_t>(nl - text) : len;
        const std::size_t next = end + 1;
        if (end > start && text[end - 1] == '\r') --end;
        if (end > start) {
            std::array<char, text_max * ORVA_ESCAPE_MAX + 2> line;
            std::size_t n = 0;
            for (std::size_t i = start; i < end; ++i)
                n += static_cast<std::size_t>(orva_escape_byte(static_cast<unsigned char>(text[i]),
                                                               true, i == start, line.data() + n));
            line[n++] = '\r';
            line[n++] = '\n';
            if (!fd.write(line.data(), n)) return false;
        }
        start = next;
    }
    return fd.write("\r\n", 2);
}

bool errdump_os_write_error(errdump_file& fd, int err) {
    std::array<char, message_room> text{};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(err), LANG_USER_DEFAULT, text.data(),
                                   static_cast<DWORD>(text.size()), nullptr);
    if (n == 0) return true;
    // The system's texts end in their own line break, which with the
    // line's own makes the empty line after the description.
    return fd.write(text.data(), n) && fd.write("\r\n", 2);
}
