// What the config tests under wine change in their own sandbox prefix: the
// machine-hive values of the installation, and small files on drive C:.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace config_test {

inline constexpr const char kTop[] = "SOFTWARE\\Brenfold\\Corvex\\CurrentVersion";

inline std::string key_of(const std::string& sub) {
    return sub.empty() ? std::string(kTop) : std::string(kTop) + "\\" + sub;
}

// Sets a text value (the key made when missing). with_terminator false
// stores the characters alone, as some writers of the registry do.
inline void set_text(const std::string& key, const char* value, const std::string& text,
                     bool with_terminator = true) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &h, nullptr),
              ERROR_SUCCESS)
        << key;
    const DWORD size = static_cast<DWORD>(text.size() + (with_terminator ? 1 : 0));
    const LONG rc =
        RegSetValueExA(h, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size);
    RegCloseKey(h);
    ASSERT_EQ(rc, ERROR_SUCCESS) << key << " : " << value;
}

inline void set_dword(const std::string& key, const char* value, DWORD number) {
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE, &h), ERROR_SUCCESS);
    const LONG rc = RegSetValueExA(h, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                   sizeof number);
    RegCloseKey(h);
    ASSERT_EQ(rc, ERROR_SUCCESS);
}

inline void delete_value(const std::string& key, const char* value) {
    ASSERT_EQ(RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), value), ERROR_SUCCESS)
        << key << " : " << value;
}

// The key with its values and subkeys.
inline void delete_key(const std::string& key) {
    ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str()), ERROR_SUCCESS) << key;
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND)
        << key << " is still there";
}

// A file with the given content (binary: the bytes as given).
inline void write_file(const std::string& path, const std::string& content) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD done = 0;
    const BOOL ok =
        WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &done, nullptr);
    CloseHandle(h);
    ASSERT_TRUE(ok && done == content.size()) << path;
}

// A caller's buffer of N bytes followed by a guard that no lookup may touch.
template <std::size_t N>
struct guarded_buf {
    char bytes[N + 32];
    guarded_buf() { std::memset(bytes, '#', sizeof bytes); }
    bool guard_intact() const {
        for (std::size_t i = N; i < sizeof bytes; ++i)
            if (bytes[i] != '#') return false;
        return true;
    }
    bool untouched() const {
        for (char c : bytes)
            if (c != '#') return false;
        return true;
    }
};

}  // namespace config_test
