// The lock test shared by the trace and the error dump: both write each line
// or block under the lock of the whole file.
#pragma once

#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "log_test_files.h"
#include "wine_test_support.h"

namespace log_test {

// A second process that writes to `path` (child body `child`, which sets
// the event `writes` just before it writes) waits while this process holds
// the lock of the whole file, and has written `expected` once it is released.
inline void expect_writer_waits_for_the_whole_file_lock(const std::string& path, const char* child,
                                                        const char* writes_event,
                                                        const std::string& expected) {
    wine_test::Handle writes(CreateEventA(nullptr, TRUE, FALSE, writes_event));
    wine_test::Handle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writes.valid() && file.valid());
    OVERLAPPED whole{};
    ASSERT_TRUE(LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole));

    wine_test::Child writer;
    ASSERT_TRUE(writer.start(child)) << wine_test::error_text(GetLastError());
    ASSERT_TRUE(writer.wait_for_event(writes.get(), 60000)) << writer.exit_code();
    EXPECT_EQ(writer.wait(1000), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(read(path), "");

    OVERLAPPED again{};
    ASSERT_TRUE(UnlockFileEx(file.get(), 0, MAXDWORD, MAXDWORD, &again));
    ASSERT_EQ(writer.wait(60000), WAIT_OBJECT_0);
    EXPECT_EQ(writer.exit_code(), 0u);
    EXPECT_NE(read(path).find(expected), std::string::npos);
}

}  // namespace log_test
