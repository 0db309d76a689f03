// File utilities: recursive directory removal, file copy, removal of a
// project's group, job net and log files.
#pragma once

int del_directory(const char* path, int keep_top);
int copy_file(const char* src, const char* dst, int keep_attrs);
int grp_unlink(const char* db_path, const char* project);
int net_unlink(const char* db_path, const char* project);
int log_unlink(const char* db_path, const char* project, const char* net_name);
