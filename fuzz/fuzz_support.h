// Shared set-up of the fuzz targets: a scratch installation root per process
// (ORVA_SYSROOT points at it, so no reader ever touches the real
// installation), writing an input to a file, and failing loudly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace orva_fuzz {

// The scratch root of this process, made on first use and removed at exit.
// It holds an empty database directory db/ (see db_dir).
const std::string& root();
const std::string& db_dir();

// Writes size bytes to path (created or cut). A harness that cannot lay out
// its input aborts rather than pass an input it never tried.
void write_file(const std::string& path, const std::uint8_t* data, std::size_t size);
// The whole file, or aborts.
std::string read_file(const std::string& path);

// Standard output to /dev/null: the printers and the usage messages would
// otherwise flood the fuzzer's console.
void quiet_stdout();

// Reports what broke and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fail(const char* what);
#define ORVA_FUZZ_CHECK(cond)                                              \
    do {                                                                   \
        if (!(cond)) ::orva_fuzz::fail(__FILE__ ": check failed: " #cond); \
    } while (0)

}  // namespace orva_fuzz
