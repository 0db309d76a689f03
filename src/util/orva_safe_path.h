// Opening the installation's directories without being led out of the tree.
//
// The database directory and the directories in it (jobschbackup,
// jobschprop, net.spool, jobschprm) are where an administrator's root
// command removes files. A symbolic link on the way there is followed only
// when it is a safe transition: the link sits in a directory only root can
// write (owned by root, no group or other write bit) and is owned by the same
// user as what it points to (root's links to root's directories, typically).
// A link that a user other than root could have planted, or one that hands
// over to a directory of another owner, is refused with ENOLINK. Links met
// inside a link's target are checked by the same rule, at most 40 of them.
//
// Error contract: the functions return a descriptor opened with O_DIRECTORY
// (the caller closes it), or -1 with errno set: ENOENT when a component does
// not exist, ENOLINK for an unsafe transition, ELOOP for too many links,
// ENOTDIR when a component is not a directory, or the error of the call that
// failed. Nothing is dumped here; the caller says what it was opening.
//
// The Windows build returns a directory handle and follows no link at all: a
// junction, symbolic link or mount point on the way is ENOLINK, and a ".."
// in a relative part is EINVAL. The components stay open without delete
// sharing while the walk runs, and the directory returned while it is held.
#pragma once
#include "platform/orva_handle.h"

// Opens the directory path (absolute, or relative to the working directory)
// component by component from "/" (or the working directory).
orva_handle orva_safe_open_dir(const char* path);

// Opens the directory rel (one or more components) below the directory open
// as dir_fd, by the same rule.
orva_handle orva_safe_openat_dir(orva_handle dir_fd, const char* rel);
