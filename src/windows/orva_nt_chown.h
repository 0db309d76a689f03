// File ownership and access rights of the Windows build: what the owner
// change of the POSIX build does for a file that the database layer creates
// on behalf of a named user.
//
// Error contract: NT_chown returns one of the NT_CHOWN_* results and writes
// no error dump and no message; the caller reports. After NT_CHOWN_NO_OWNER
// the new access list is in place; after NT_CHOWN_FAILED the file keeps the
// security it had. Single-threaded use, on a file no other process changes
// the security of meanwhile (the one the caller has just created).
#pragma once

#include <windows.h>

// Results of NT_chown.
inline constexpr int NT_CHOWN_FAILED = 0;    // unknown user, or the access list not read or set
inline constexpr int NT_CHOWN_DONE = 1;      // entry and owner set, or not an NTFS volume
inline constexpr int NT_CHOWN_NO_OWNER = 2;  // entry set, the owner could not be changed

// Volume kinds of NT_volume_kind.
inline constexpr int NT_VOLUME_UNKNOWN = -1;  // no volume root, or its information not read
inline constexpr int NT_VOLUME_FAT = 1;
inline constexpr int NT_VOLUME_NTFS = 2;
inline constexpr int NT_VOLUME_OTHER = 3;

// The access masks of the access kinds: 0 all, 1 read and execute, any other
// value read, write and execute.
inline constexpr unsigned long NT_MASK_ALL = 0x10000000UL;  // GENERIC_ALL
inline constexpr unsigned long NT_MASK_READ_EXECUTE =
    0xA0000000UL;  // GENERIC_READ | GENERIC_EXECUTE
inline constexpr unsigned long NT_MASK_READ_WRITE_EXECUTE = 0xE0000000UL;  // ... | GENERIC_WRITE

// The kind of the volume that path lies on, by the file system name its
// root reports ("FAT", "NTFS", anything else). A path without a drive lies on
// the drive of the current directory.
int NT_volume_kind(const char* path);

// The access list that NT_chown gives a file whose descriptor is old_sd: the
// entries of its list in their order, every access-allowed entry of sid with
// mask in place of its own, and an access-allowed entry of sid with mask at
// the end when there was none. A descriptor without a list, or with a null
// list, gives a list of that one entry. Returns the list (revision 2) in a
// LocalAlloc buffer that the caller releases with LocalFree, with the present
// and defaulted indications for the new descriptor, or nullptr when the
// descriptor's list cannot be read, is not valid, or the new one cannot be
// built.
PACL NT_chown_build_dacl(PSECURITY_DESCRIPTOR old_sd, PSID sid, DWORD mask, BOOL* present,
                         BOOL* defaulted);

// Grants the local account user_name the access kind's mask on the file path
// (its entry in the file's access list updated, or one appended at the end)
// and makes the account the file's owner. On a volume that is not NTFS it
// changes nothing and returns NT_CHOWN_DONE.
int NT_chown(const char* path, const char* user_name, int access_kind);
