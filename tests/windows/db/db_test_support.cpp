/*
 * Gives the db tests file helpers that call Win32 directly, and reads back the error dumps those
 * tests provoke. A test first clears the old dumps, then runs the code it checks, then asks for
 * the blocks written since. For that, one recursive walk below the installation root finds the
 * dump files; their text is joined, stripped of carriage returns and cut into blocks at each
 * header line. The state between the steps is only what lies on disk.
 */
#include "db_test_support.h"

#include <gtest/gtest.h>

#include <functional>

#include "config/orva_env_paths.h"

namespace db_test {

namespace {

// Calls fn with the path of every file named `name` below dir.
void each_file_named(const std::string& dir, const std::string& name,
                     const std::function<void(const std::string&)>& fn) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::string entry = data.cFileName;
        // Both names are directories too; following them would make the recursion endless.
        if (entry == "." || entry == "..") continue;
        const std::string path = dir + "\\" + entry;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            each_file_named(path, name, fn);
        else if (_stricmp(entry.c_str(), name.c_str()) == 0)
            fn(path);
    } while (FindNextFileA(h, &data));
    FindClose(h);
}

}  // namespace

std::string fresh_dir() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = std::string(kDbRoot) + "\\t_" + (info ? info->name() : "x");
    // CreateDirectoryA makes one level only, so the root comes before the test's directory. A
    // failure because either is already there is ignored.
    CreateDirectoryA(kDbRoot, nullptr);
    CreateDirectoryA(dir.c_str(), nullptr);
    // Leftovers of an earlier run in the same prefix.
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &data);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((dir + "\\" + data.cFileName).c_str());
        } while (FindNextFileA(h, &data));
        FindClose(h);
    }
    return dir;
}

std::string read_file(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened reads as empty text, the same as a file of no bytes.
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    CloseHandle(h);
    return out;
}

// The ASSERT macros need a void function, and a failure leaves only this helper: the calling test
// runs on.
void write_file(const std::string& path, const std::string& bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
    ASSERT_EQ(n, bytes.size());
    CloseHandle(h);
}

bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

long long file_size(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Asks by name without opening the file for data; -1 stands for no answer, as for a missing
    // file.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    // The high half is widened before the shift: high 1 and low 3 give 4294967299.
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::string dump_log() {
    std::string all;
    each_file_named(kInstallRoot, "errdump.log",
                    [&all](const std::string& path) { all += read_file(path); });
    std::string out;
    for (char c : all)
        if (c != '\r') out += c;
    return out;
}

void make_dirs(const std::string& path) {
    // The search starts after the drive's "C:\": for "C:\a\b" the loop makes "C:\a" and the last
    // call "C:\a\b".
    for (std::size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(path.c_str(), nullptr);
}

void clear_dumps() {
    // The dump goes to the log folder of the component's variable directory
    // (no subsystem is set by these tests); the prefix does not have it.
    char var[ORVAENV_PATH_SIZE] = {};
    ASSERT_EQ(orvaenv_getpath(2, var, 0), 0);
    make_dirs(std::string(var) + "\\log");
    for (const char* name : {"errdump.log", "errdump.log.bak"})
        each_file_named(kInstallRoot, name,
                        [](const std::string& path) { DeleteFileA(path.c_str()); });
}

std::vector<std::string> dumps() {
    std::vector<std::string> out;
    const std::string all = dump_log();
    const std::string mark = "******************** Occurring time of Error";
    // Text before the first header is dropped. Searching from at + 1 avoids finding the same
    // header again, and the last block runs to the end of the text.
    for (std::size_t at = all.find(mark); at != std::string::npos;) {
        const std::size_t next = all.find(mark, at + 1);
        out.push_back(all.substr(at, next == std::string::npos ? next : next - at));
        at = next;
    }
    return out;
}

}  // namespace db_test
