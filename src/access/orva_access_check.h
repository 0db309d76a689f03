// Access control: the run-time binding of the product's access-control
// library, and the administrators' group that owns the database files the
// command creates.
//
// Error contract: jobsch_acl_load reports its failures in the error dump log
// and leaves nothing loaded; JobschDeleteTarget reports a failed deletion in
// the error dump log only; cmd_get_access_group_id reports nothing (main
// does). None of them throws.
#pragma once
#include <cstdint>

// The access-control library is a C library; its entry points are looked up
// by name and called through these pointer types.
//
// JmDeleteTarget(a1, target, a3, a4, a5, a6, a7, codes): the command passes
// 0 for a1 and a3 to a7 (they are pointer-sized, so the library may take a
// handle or a pointer there) and the target name as the second argument;
// codes points at a pair of 32-bit integers that the library fills with two
// error codes. 0 means the target was deleted.
//
// The other entry points are bound so that a library lacking one of them is
// refused, but the command never calls them; their pointers carry no
// parameter list of their own.
extern "C" {
typedef int (*JmDeleteTarget_fn)(std::intptr_t a1, const char* target, std::intptr_t a3,
                                 std::intptr_t a4, std::intptr_t a5, std::intptr_t a6,
                                 std::intptr_t a7, std::int32_t* codes);
typedef int (*JmEntry_fn)(void);
}

// 1 at program start; 0 once a load found one of the extended entry points
// (JmCheckAccessEx2, JmListAccessTargetEx2, JmGetOSUser, JmGetUserMode,
// JmCheckAdmins) missing.
extern int acl_ex_use;

// Loads the library and binds its thirteen names. 0: loaded and every
// required name bound. -1: not loadable or a required name missing; the
// failure is in the error dump log and nothing stays loaded.
int jobsch_acl_load();

// Unloads the library when loaded and forgets every bound address. Harmless
// when nothing is loaded.
void jobsch_acl_free();

// Deletes the access-control target `target`. 1 on success, 0 on failure
// (then the two codes of the library are in the error dump log, and the
// caller goes on).
int JobschDeleteTarget(std::intptr_t a1, const char* target, std::intptr_t a3, std::intptr_t a4,
                       std::intptr_t a5, std::intptr_t a6, std::intptr_t a7);

// The group id that database files created by the command are given: -1
// when the security mode is off, else the id of the configured
// administrators' group (default "kzadmin"). 0 on success (then *id is set),
// -1 when the security settings cannot be read or the group does not exist
// (*id untouched).
int cmd_get_access_group_id(int* id);
