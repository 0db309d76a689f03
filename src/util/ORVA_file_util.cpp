#include "util/ORVA_file_util.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/orva_path.h"
#include "util/ORVA_file_util_os.h"
#include "util/cmd_status.h"
#include "util/orva_dump.h"
#include "util/orva_names.h"

namespace {

constexpr std::size_t path_size = ORVA_FILE_PATH_MAX + 1;

// Receives the path of each failure dumped while del_entry_at runs (its
// caller names the entry that stayed); nullptr otherwise.
std::string* failed_path = nullptr;

bool fits(const char* path) { return strnlen(path, path_size) < path_size; }

// A name that holds a separator would leave db_path ("/" is one in both
// builds).
bool plain_name(const char* name) {
    return name != nullptr && name[0] != '\0' && std::strchr(name, ORVA_PATH_SEP) == nullptr &&
           std::strchr(name, '/') == nullptr;
}

// Removes db_path/name; see the header.
int unlink_built(const char* db_path, std::string_view name) {
    if (db_path == nullptr || db_path[0] == '\0') {
        cmd_error_set(CEA_BADARG);
        return 0;
    }
    char path[path_size];
    if (orva_path_join(path, sizeof path, db_path, name) >= sizeof path) {
        cmd_error_set(CEA_BADARG);
        return 0;
    }
    return file_util_os_unlink(path) ? 1 : 0;
}

int refused() {
    cmd_error_set(CEA_BADARG);
    return 0;
}

}  // namespace

void file_util_dump(int line, const char* function, const char* call, int err, const char* label,
                    const std::string& path) {
    if (failed_path != nullptr) *failed_path = path;
    const std::string text = label + path;
    orva_dump(file_util_source, line, function, call, 0, err, text.c_str());
}

int del_directory(const char* path, int keep_top) {
    if (path == nullptr) {
        cmd_error_set(CEA_BADARG);
        return EINVAL;
    }

    // The trimmed copy guards against removing "/" and against a last
    // component "." or "..", and names the parent and the last component;
    // the dumps show path as given.
    std::string copy(path);
    while (!copy.empty() && copy.back() == ORVA_PATH_SEP) copy.pop_back();
    if (copy.empty()) return 0;
    const std::size_t slash = copy.rfind(ORVA_PATH_SEP);
    const std::string base = slash == std::string::npos ? copy : copy.substr(slash + 1);
    if (file_util_is_dot_or_dotdot(base.c_str())) return 0;
    std::string parent = slash == std::string::npos ? "." : copy.substr(0, slash);
    if (parent.empty()) parent.assign(1, ORVA_PATH_SEP);
    return file_util_os_del_tree(parent, base, path, keep_top != 0);
}

int del_entry_at(orva_handle parent_fd, const char* name, const char* shown, std::string* failed) {
    if (failed != nullptr) failed->clear();
    if (name == nullptr || name[0] == '\0' || std::strchr(name, ORVA_PATH_SEP) != nullptr ||
        file_util_is_dot_or_dotdot(name)) {
        cmd_error_set(CEA_BADARG);
        return EINVAL;
    }
    const std::string path = shown != nullptr ? shown : name;
    failed_path = failed;
    const int rc = file_util_os_del_entry(parent_fd, name, path);
    failed_path = nullptr;
    return rc;
}

int copy_file(const char* src, const char* dst, int keep_attrs) {
    if (src == nullptr || dst == nullptr) {
        cmd_error_set(CEA_BADARG);
        return EINVAL;
    }
    if (!fits(src)) {
        file_util_dump(__LINE__, "copy_file", "open", ENAMETOOLONG, file_util_txt_open, src);
        return ENAMETOOLONG;
    }
    if (!fits(dst)) {
        file_util_dump(__LINE__, "copy_file", "open", ENAMETOOLONG, file_util_txt_create, dst);
        return ENAMETOOLONG;
    }
    return file_util_os_copy(src, dst, keep_attrs != 0);
}

int grp_unlink(const char* db_path, const char* project) {
    if (!plain_name(project)) return refused();
    return unlink_built(db_path, std::string(project) + orva_db_file_ext(orva_db_file::group));
}

int net_unlink(const char* db_path, const char* project) {
    if (!plain_name(project)) return refused();
    return unlink_built(db_path, std::string(project) + orva_db_file_ext(orva_db_file::net));
}

// The log file's name is the build's (orva_names.h): "<P>_<J>.log", or with
// the map of J's upper-case letters where the file system folds case.
int log_unlink(const char* db_path, const char* project, const char* net_name) {
    if (!plain_name(project) || !plain_name(net_name)) return refused();
    char name[path_size];
    if (!orva_name_net_log(name, sizeof name, project, net_name)) return refused();
    return unlink_built(db_path, name);
}
