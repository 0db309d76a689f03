// What the command does differently by build (cmd_platform_posix.cpp,
// cmd_platform_windows.cpp): the order of the start-up values, what it takes
// over from the daemon's control table, the size of the project list and of
// the copy of the daemon's project table, and how the deletion time-out is
// read.
#pragma once
#include <cstddef>
#include <memory>

struct TSCT;

// The subsystem of the run is known (right after the logs were pointed at
// it). The Windows build sets global_system_num here: its control table's
// name is built from it.
void cmd_subsystem_known(int sys);

// Right after the control table was attached: the Windows build takes over
// the data-file retry parameters of the table for every later open.
void cmd_table_attached(const TSCT* table);

// True when the scheduler's termination process has started (the Windows
// table's term_flag); never in the POSIX build.
bool cmd_table_terminating(const TSCT* table);

// Number of entries of the run's project list: 256 in the POSIX build, the
// table's prj_max in the Windows build (0 or less: the table gives no room).
int cmd_project_list_capacity(const TSCT* table);

// A private copy of the daemon's project table, made once per run and filled
// at each look-up, so that one search sees one snapshot.
class cmd_prj_copy {
public:
    // Room for the build's table: 256 entries of 104 bytes (POSIX), prj_max
    // entries of 60 bytes (Windows). False when it cannot be had (the
    // allocation failed, or the table gives no room).
    bool allocate(const TSCT* table);
    // Copies the project table, then reads its count; returns the count
    // bounded to the entries of the copy. Every entry of the copy is
    // NUL-terminated within its bytes.
    int take(const TSCT* table);
    // Entry i (0 <= i < the result of take).
    const char* name(int i) const { return bytes_.get() + static_cast<std::size_t>(i) * size_; }

private:
    std::unique_ptr<char[]> bytes_;
    int entries_ = 0;
    std::size_t size_ = 0;
};

// Reads [SCHEDULE] DELTIME of the settings file. 0 with *value set; 1 when
// the key is missing or unreadable; -1 when the file cannot be opened
// (errno). The Windows build asks the system's profile call with the default
// given, which always answers 0.
int cmd_read_deltime(const char* settings_file, int default_value, int* value);
