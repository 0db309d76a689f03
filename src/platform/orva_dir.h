// Directory listing. The entries come in the system's order, "." and ".."
// left out. Failures set errno (the Windows form maps its codes), so the
// callers' dumps read the same in both builds.
#pragma once

struct orva_dir;  // opaque: a DIR* here, a find handle in the Windows build

// Opens `path` for listing; nullptr with errno set when it cannot.
orva_dir* orva_dir_open(const char* path);
// The next entry's name, valid until the next call; nullptr at the end
// (errno left 0) or on a failure (errno set). The caller clears errno first
// when it must tell the two apart.
const char* orva_dir_next(orva_dir* dir);
// Closes the listing; a null dir is ignored. Returns 0 or -1 with errno.
int orva_dir_close(orva_dir* dir);

namespace orva {

// Owner of a listing: closed on every way out.
class dir_list {
public:
    explicit dir_list(const char* path) : dir_(orva_dir_open(path)) {}
    ~dir_list() { orva_dir_close(dir_); }
    dir_list(const dir_list&) = delete;
    dir_list& operator=(const dir_list&) = delete;
    bool is_open() const { return dir_ != nullptr; }
    const char* next() { return orva_dir_next(dir_); }

private:
    orva_dir* dir_;
};

}  // namespace orva
