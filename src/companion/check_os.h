// The system part of the companion's examination (check_os_posix.cpp): what
// it looks at without changing anything.
#pragma once
#include <string>

// 1 present, 0 absent, -1 the test failed (anything but "does not exist";
// errno set). The entry itself is tested: a link counts as present.
int check_presence(const std::string& path);
// True when path leads to something (links followed).
bool check_exists(const std::string& path);
// True when path leads to a directory.
bool check_is_directory(const std::string& path);
// True when path leads to a file of size 0.
bool check_is_empty_file(const std::string& path);
struct TSCT;
// The queue id of the group daemon (group true) or of the job net daemon in
// the control table; -1 in the Windows build, whose daemons take their
// requests through named pipes.
int check_queue_id(const TSCT* table, bool group);
// The shared memory id the daemon published in its temp file, or -1 (the
// Windows daemon publishes none: its table is a named file mapping).
int check_shmid(const std::string& temp_path);
// Whether the daemon publishes its table in the temp file of the database
// directory (the POSIX build).
bool check_daemon_has_temp_file();
// True when the message queue msqid exists; *waiting then holds the number
// of messages waiting in it.
bool check_queue(int msqid, long* waiting);

// Standard error sent to nowhere while the object lives (and flushed on
// both sides): the command's units tell on it what belongs to a deletion
// run.
class check_stderr_silenced {
public:
    check_stderr_silenced();
    ~check_stderr_silenced();
    check_stderr_silenced(const check_stderr_silenced&) = delete;
    check_stderr_silenced& operator=(const check_stderr_silenced&) = delete;

private:
    int saved_;
    int null_;
};
