// What the db floor's tests under wine share: a fresh directory of the
// database drive per test, the file helpers, and the error dump blocks the
// layer wrote (read back from every errdump.log of the installation, so
// that the tests do not depend on which directory the dump writer chose).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace db_test {

// The installation's root in the sandbox prefix.
inline constexpr const char* kInstallRoot = "C:\\Brenfold";
// The database directory of subsystem 0 in the sandbox prefix.
inline constexpr const char* kDbRoot = "C:\\Brenfold\\Corvex.JM\\JOBDB";

// A new, empty directory under kDbRoot, named after the running test.
std::string fresh_dir();
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
long long file_size(const std::string& path);

// The text of every errdump.log below kInstallRoot, carriage returns
// removed (the Windows dump ends its lines with CRLF).
std::string dump_log();
// Creates path and every missing directory on the way to it.
void make_dirs(const std::string& path);
// Removes every errdump.log (and its backup) below kInstallRoot, and makes
// the log folder where the dumps of these tests go.
void clear_dumps();
// The dump blocks of dump_log(), each from its header line on.
std::vector<std::string> dumps();

}  // namespace db_test
