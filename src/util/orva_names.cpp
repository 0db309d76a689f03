/*
 * Builds file and directory names in the caller's buffer in two ways. The plain names are chained
 * from parts by builder, which remembers the first failure until done reports it. The two cased
 * names are written by a single snprintf, whose result fits checks, and carry the bits that
 * case_map computes. The switches over kind and place supply the extensions and directory names to
 * the builders, so a new enumerator needs a case there.
 */
#include "util/orva_names.h"

#include <cstdio>
#include <cstring>

#include "platform/orva_path.h"

namespace {

constexpr char sep = ORVA_PATH_SEP;

#if defined(_WIN32)
constexpr const char* group_ext = ".grz";
constexpr const char* net_ext = ".dbz";
#else
constexpr const char* group_ext = ".grp";
constexpr const char* net_ext = ".dbx";
#endif
constexpr const char* project_ext = ".jsp";

// Appends to the name being built; the first part that does not fit fails
// the whole name.
class builder {
public:
    builder(char* buf, std::size_t size) : buf_(buf), size_(size) {
        if (size_ > 0) buf_[0] = '\0';
        ok_ = buf_ != nullptr && size_ > 0;
    }
    builder& text(const char* s) {
        if (s == nullptr) ok_ = false;
        if (!ok_) return *this;
        const std::size_t n = std::strlen(s);
        // The terminator needs a byte too, so equality already fails: with size 8, "abc" and
        // ".jsp" make 3 + 4 = 7 and fit, while one more character makes 8 and does not.
        if (used_ + n >= size_) {
            ok_ = false;
            return *this;
        }
        // Copying n + 1 bytes brings the terminator along, so the buffer is a complete string
        // after each part.
        std::memcpy(buf_ + used_, s, n + 1);
        used_ += n;
        return *this;
    }
    builder& ch(char c) {
        const char s[2] = {c, '\0'};
        return text(s);
    }
    builder& number(int v) {
        // The longest int, -2147483648, takes 11 characters and a terminator, which 16 bytes hold.
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", v);
        return text(digits);
    }
    // Has to end each chain: a part that fails leaves the earlier parts in the buffer, and only
    // this call wipes them.
    bool done() {
        if (!ok_ && buf_ != nullptr && size_ > 0) buf_[0] = '\0';
        return ok_;
    }

private:
    char* buf_;
    std::size_t size_;
    std::size_t used_ = 0;
    bool ok_;
};

// The map of the upper-case letters of a job net name of up to 50
// characters (taken as into a zeroed buffer of 51 bytes).
bool case_map(const char* net, unsigned char (&map)[7]) {
    const std::size_t len = std::strlen(net);
    // Character 49 is the last one allowed, and 49 / 8 = 6 is the last index of the map.
    if (len > 50) return false;
    for (unsigned char& m : map) m = 0;
    for (std::size_t i = 0; i < len; ++i) {
        // Bits fill each byte from the high end: in "AbC" characters 0 and 2 set 0x80 and 0x20, so
        // map[0] becomes 0xa0, which is 160 in decimal.
        if (net[i] >= 'A' && net[i] <= 'Z')
            map[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
    }
    return true;
}

// snprintf returns the length the full name needs without its terminator, or a negative value on
// an error, so n equal to size already means a cut name.
bool fits(int n, std::size_t size) { return n >= 0 && static_cast<std::size_t>(n) < size; }

bool refuse(char* buf, std::size_t size) {
    if (buf != nullptr && size > 0) buf[0] = '\0';
    return false;
}

// Folds ASCII letters only and does not depend on the locale.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const char* orva_db_file_ext(orva_db_file kind) {
    switch (kind) {
        case orva_db_file::project: return project_ext;
        case orva_db_file::group: return group_ext;
        case orva_db_file::net: return net_ext;
    }
    return "";
}

const char* orva_db_place_dir(orva_db_place place) {
    switch (place) {
        case orva_db_place::top: return "";
        case orva_db_place::backup: return "jobschbackup";
        case orva_db_place::prop: return "jobschprop";
        case orva_db_place::spool: return "net.spool";
        case orva_db_place::param: return "jobschprm";
    }
    return "";
}

bool orva_db_file_ext_is(const char* ext, orva_db_file kind) {
    if (ext == nullptr) return false;
    const char* want = orva_db_file_ext(kind) + 1;  // without the dot
    if (!ORVA_NAMES_FOLD_CASE) return std::strcmp(ext, want) == 0;
    for (; *ext != '\0' && *want != '\0'; ++ext, ++want) {
        if (fold(*ext) != fold(*want)) return false;
    }
    // The loop stops at the end of the shorter string, so both must have ended; otherwise "js"
    // would match "jsp".
    return *ext == '\0' && *want == '\0';
}

bool orva_name_file(char* buf, std::size_t size, const char* project, orva_db_file kind) {
    return builder(buf, size).text(project).text(orva_db_file_ext(kind)).done();
}

bool orva_name_rel(char* buf, std::size_t size, orva_db_place place, const char* entry) {
    builder b(buf, size);
    // The directory name of top is empty, so adding it with sep would put a stray separator before
    // the entry.
    if (place != orva_db_place::top) b.text(orva_db_place_dir(place)).ch(sep);
    return b.text(entry).done();
}

bool orva_name_in_db(char* buf, std::size_t size, const char* db_path, orva_db_place place,
                     const char* entry) {
    builder b(buf, size);
    // The separator is added unconditionally, so a db_path that already ends in one gets two.
    b.text(db_path).ch(sep);
    if (place != orva_db_place::top) b.text(orva_db_place_dir(place)).ch(sep);
    return b.text(entry).done();
}

bool orva_name_db_file(char* buf, std::size_t size, const char* db_path, orva_db_place place,
                       const char* project, orva_db_file kind) {
    builder b(buf, size);
    b.text(db_path).ch(sep);
    if (place != orva_db_place::top) b.text(orva_db_place_dir(place)).ch(sep);
    return b.text(project).text(orva_db_file_ext(kind)).done();
}

bool orva_name_acl_target(char* buf, std::size_t size, int subsys_no, const char* project) {
    builder b(buf, size);
    b.text("vozaduro").ch(sep).text("schedule");
    if (subsys_no != 0) b.number(subsys_no);
    return b.ch(sep).text(project).done();
}

bool orva_name_net_param_cased(char* buf, std::size_t size, const char* project, const char* net) {
    unsigned char m[7];
    // The null tests must come before case_map, which takes the length of net; m is filled only
    // when the whole condition is passed.
    if (buf == nullptr || project == nullptr || net == nullptr || !case_map(net, m))
        return refuse(buf, size);
    const int plen = static_cast<int>(std::strlen(project));
    // One map byte is enough for the short form, since a net of at most 8 characters only sets
    // bits in m[0]. Project "PROJ" and net "AbC" give "PROJ_AbC_04160.prm": length 04, then map
    // byte 160.
    const int n =
        plen < 21 && std::strlen(net) < 9
            ? std::snprintf(buf, size, "%s_%s_%02d%03d%s", project, net, plen, m[0], ORVA_PARAM_EXT)
            : std::snprintf(buf, size, "%s_%s_%02d%02x%02x%02x%02x%02x%02x%02x%s", project, net,
                            plen, m[0], m[1], m[2], m[3], m[4], m[5], m[6], ORVA_PARAM_EXT);
    return fits(n, size) || refuse(buf, size);
}

bool orva_name_net_log_cased(char* buf, std::size_t size, const char* project, const char* net) {
    unsigned char m[7];
    if (buf == nullptr || project == nullptr || net == nullptr || !case_map(net, m))
        return refuse(buf, size);
    // The log name has no short form, so even a short net such as "AbC" is followed by the length
    // and all fourteen hexadecimal digits.
    const int n = std::snprintf(buf, size, "%s_%s_%.2d%02x%02x%02x%02x%02x%02x%02x.log", project,
                                net, static_cast<int>(std::strlen(project)), m[0], m[1], m[2], m[3],
                                m[4], m[5], m[6]);
    return fits(n, size) || refuse(buf, size);
}
