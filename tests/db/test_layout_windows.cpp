// The record layouts of the Windows build, checked on any host: fixtures are
// written byte by byte at the table offsets, little-endian
// (fixture_bytes_windows.h), copied into the record structs in one piece as
// the record layer reads a file, read back field by field and written back;
// and records built field by field from zero must give the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "db/orva_grp_layout_windows.h"
#include "db/orva_tasn_layout_windows.h"
#include "fixture_bytes_windows.h"

#if !defined(_WIN32)
#include "db/orva_build_layout.h"

// The Windows group layout repeats the values that do not depend on the build;
// they must stay those of the POSIX layout.
namespace {
// Takes both tags as references to arrays of exactly four characters, so a tag of another length
// does not compile. All four positions are compared, with no stop at a zero, because "GRP" ends in
// a zero byte while "NETG" fills all four with letters. It is constexpr so that the static_asserts
// below can call it.
constexpr bool same_tag(const char (&a)[4], const char (&b)[4]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}
namespace W = orva::windows;
// The W:: names come from the Windows layout and the :: names from the global namespace of the
// layout included above. A value that drifts apart stops the build on a non-Windows host, before a
// test can run.
static_assert(same_tag(W::GRP_REC_TAG, ::GRP_REC_TAG));
static_assert(same_tag(W::GRP_NETINFO_TAG, ::GRP_NETINFO_TAG));
static_assert(W::GRP_PREV_NET_MAX == ::GRP_PREV_NET_MAX);
static_assert(W::GRP_NET_NUMBER_MAX == ::GRP_NET_NUMBER_MAX);
// The masks are compared one by one, so a pair of exchanged bits is caught even though their union
// would stay the same.
static_assert(W::GRP_ATTRIB_SCHEDULING == ::GRP_ATTRIB_SCHEDULING &&
              W::GRP_ATTRIB_POFF_START == ::GRP_ATTRIB_POFF_START);
static_assert(W::GRP_OPER_OPERATION == ::GRP_OPER_OPERATION &&
              W::GRP_OPER_HOLD == ::GRP_OPER_HOLD && W::GRP_OPER_RELEASE == ::GRP_OPER_RELEASE &&
              W::GRP_OPER_CANCEL == ::GRP_OPER_CANCEL && W::GRP_OPER_START == ::GRP_OPER_START &&
              W::GRP_OPER_RERUN == ::GRP_OPER_RERUN && W::GRP_OPER_COPE == ::GRP_OPER_COPE);
static_assert(W::GRP_SAVE_OPERATION == ::GRP_SAVE_OPERATION &&
              W::GRP_SAVE_ADDITION == ::GRP_SAVE_ADDITION &&
              W::GRP_SAVE_CHANGE == ::GRP_SAVE_CHANGE && W::GRP_SAVE_DELETE == ::GRP_SAVE_DELETE);
static_assert(W::GRP_END_ENDED == ::GRP_END_ENDED && W::GRP_BUSY == ::GRP_BUSY);
static_assert(W::NETG_ATTRIB_SCHEDULING == ::NETG_ATTRIB_SCHEDULING &&
              W::NETG_ATTRIB_NO_EXEC_MODE == ::NETG_ATTRIB_NO_EXEC_MODE &&
              W::NETG_ATTRIB_EXEC_MODE == ::NETG_ATTRIB_EXEC_MODE);
static_assert(W::NETG_OPER_OPERATION == ::NETG_OPER_OPERATION &&
              W::NETG_OPER_PAUSE == ::NETG_OPER_PAUSE &&
              W::NETG_OPER_LIBERATE == ::NETG_OPER_LIBERATE &&
              W::NETG_OPER_DISABLE == ::NETG_OPER_DISABLE &&
              W::NETG_OPER_ENABLE == ::NETG_OPER_ENABLE);
}  // namespace
#endif

namespace {

namespace W = orva::windows;
namespace fx = fixture::windows;

using G = W::grp_record;
using N = W::grp_net_record;
using T = W::tasn_image;
using J = W::tast_image;

// A field's value whatever its type: a plain byte or a stored integer.
template <typename F>
std::int64_t load(const F& f) {
    // The choice must be made by if constexpr, as a plain char or integer has no get() and the
    // other branch would not compile for it. Widening to 64 bits keeps the field's sign, so
    // signedness is tested too: a byte 0xC3 gives 195 from an unsigned field but -61 from a signed
    // one, and only one of them equals the table value.
    if constexpr (std::is_integral_v<F>)
        return f;
    else
        return static_cast<std::int64_t>(f.get());
}
template <typename F>
void store(F& f, std::int64_t v) {
    // The value is narrowed to the field's own type: for a stored integer that is whatever get()
    // returns, found by decltype without calling it. So -2 and 0xFFFFFFFE both reach a four-byte
    // field as FE FF FF FF.
    if constexpr (std::is_integral_v<F>)
        f = static_cast<F>(v);
    else
        f.set(static_cast<decltype(f.get())>(v));
}

// An integer field: where the table puts it, how many bytes, the value the
// fixture writes there, and the struct member it must land in.
template <typename R>
struct int_field {
    // The member expression as text, used only in failure messages.
    const char* name;
    std::size_t off;
    int width;
    // Kept in 64 signed bits so that one type holds both a negative value such as -2 and an
    // unsigned 32-bit one such as 0xFFFFFFFE without confusing them.
    std::int64_t value;
    // Plain function pointers, filled by lambdas without captures. They can reach array elements
    // and nested members, such as multitime_hour[5] or starttime.hour, which a pointer to member
    // cannot name.
    std::int64_t (*get)(const R&);
    void (*set)(R&, std::int64_t);
};
// The argument f is used three times: as text for the name, in the getter and in the setter. One
// table row therefore cannot read one member and write another. The offset is typed by hand and
// never derived from the struct, which is what makes the comparison a test.
#define INT_AT(R, f, off, width, v)                                                               \
    int_field<R> {                                                                                \
#f, (off), (width), (v),                                                                  \
            [](const R& r)                                                                        \
                 -> std::int64_t { return load(r.f); },                                           \
                                                     [](R & r, std::int64_t x) { store(r.f, x); } \
    }

// A text field: its place and size in the table, the string written there.
template <typename R>
struct text_field {
    const char* name;
    std::size_t off;
    // The whole field with its terminating zero, so a value may have at most size - 1 characters.
    std::size_t size;
    std::string value;
    // Takes a non-const record because check_layout both reads the text through this pointer and
    // copies new text to it.
    char* (*at)(R&);
};
// The lambda returns r.f as char*, so the member must be an array of plain char, or one row of a
// two-dimensional one such as holiday_name[4].
#define TEXT_AT(R, f, off, size, s)                                \
    text_field<R> {                                                \
#f, (off), (size), (s), [](R & r) -> char* { return r.f; } \
    }

// n distinct characters, starting at `first`: the longest string a field of
// n + 1 bytes holds shows a field that is too short or overlaps its neighbour.
std::string txt(std::size_t n, char first) {
    // The alphabet has 36 characters and the sequence wraps round: txt(51, 'a') is the full
    // alphabet followed by "abcdefghijklmno". The argument first must be one of these characters,
    // since its position is the starting point.
    static constexpr std::string_view chars = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    const std::size_t start = chars.find(first);
    for (std::size_t i = 0; i < n; ++i) s += chars[(start + i) % chars.size()];
    return s;
}

// The bytes the table does not name: nonzero and varying, so that a byte the
// layout loses or moves shows in the write-back.
void fill_background(fx::le_bytes& img) {
    // The remainder is 0 to 254, so adding 1 gives 1 to 255 and never zero. Byte 0 is 1, byte 1 is
    // 38 and byte 251 is 109. Without the i / 251 term the pattern would repeat every 255 bytes,
    // and a shift by that distance would go unnoticed.
    for (std::size_t i = 0; i < img.b.size(); ++i)
        img.b[i] = static_cast<char>(1 + (i * 37 + i / 251) % 255);
}

// Builds the expected bytes from the tables alone, without touching the record struct, so that an
// error in the struct cannot hide in the expectation.
template <typename R>
fx::le_bytes image(std::size_t size, bool background, const std::vector<int_field<R>>& ints,
                   const std::vector<text_field<R>>& texts) {
    fx::le_bytes img(size);
    // The background has to go down before the fields, which then overwrite their own places.
    // Without it the image is the one a record built from zero has to match.
    if (background) fill_background(img);
    // The cast turns a negative value into its two's complement: -2 becomes 0xFFFFFFFFFFFFFFFE,
    // and its low four bytes are those of a 32-bit -2.
    for (const auto& f : ints) img.le(f.off, f.width, static_cast<std::uint64_t>(f.value));
    for (const auto& t : texts) img.text(t.off, t.size, t.value);
    return img;
}

// The explicit length keeps zero bytes in the string; a conversion from a C string would stop at
// the first one.
std::string bytes_of(const void* rec, std::size_t size) {
    return std::string(static_cast<const char*>(rec), size);
}

// -1 when equal, else the first offset where the two images differ.
long first_difference(const std::string& a, const std::string& b) {
    // Must come before std::mismatch, which is given no end for b and would read past it if b were
    // shorter. Images of 10 and 12 bytes give 10, the first offset that only one of them has.
    if (a.size() != b.size()) return static_cast<long>(std::min(a.size(), b.size()));
    const auto m = std::mismatch(a.begin(), a.end(), b.begin());
    return m.first == a.end() ? -1 : static_cast<long>(m.first - a.begin());
}

// If the field holds no zero, find returns npos and substr takes all size characters. A lost
// terminator then shows as a text that is too long, and the read never runs into the next field.
std::string text_in(const char* p, std::size_t size) {
    const std::string_view v(p, size);
    return std::string(v.substr(0, v.find('\0')));
}

// Reads the fixture into a record, checks every field of the tables, writes
// the record back, and builds the same record from zero through the fields.
// Returns the record read, for the checks that are not one field.
template <typename R>
std::unique_ptr<R> check_layout(std::size_t size, const std::vector<int_field<R>>& ints,
                                const std::vector<text_field<R>>& texts) {
    // Copying raw bytes into an object with memcpy is defined only for trivially copyable types.
    static_assert(std::is_trivially_copyable_v<R>);
    EXPECT_EQ(sizeof(R), size);
    // Uses the nonzero background, so a field read from the wrong place meets bytes that are
    // unlikely to match its value.
    const fx::le_bytes img = image(size, true, ints, texts);

    auto rec = std::make_unique<R>();
    std::memcpy(rec.get(), img.str().data(), size);
    // Each expected value was placed by table offset and is read by member name, so the two agree
    // only if the struct puts the member at that offset with the right width, byte order and sign.
    for (const auto& f : ints) EXPECT_EQ(f.get(*rec), f.value) << f.name << " at " << f.off;
    for (const auto& t : texts)
        EXPECT_EQ(text_in(t.at(*rec), t.size), t.value) << t.name << " at " << t.off;
    // Nothing has written to rec since the copy, so all its bytes, including those no table row
    // names, must still equal the image.
    EXPECT_EQ(first_difference(bytes_of(rec.get(), size), img.str()), -1) << "written back";

    auto fresh = std::make_unique<R>();  // zero-filled
    // The opposite direction: values go in by member name, and the bytes are then compared with
    // the table offsets. A setter that writes too many bytes, or in the wrong place, shows here.
    for (const auto& f : ints) f.set(*fresh, f.value);
    // Only the characters are copied. The terminating zero, and the rest of a field that is not
    // full, come from the zero-filled record.
    for (const auto& t : texts) std::memcpy(t.at(*fresh), t.value.data(), t.value.size());
    // The expected image has no background here, because the gaps of a record built from zero stay
    // zero.
    EXPECT_EQ(first_difference(bytes_of(fresh.get(), size), image(size, false, ints, texts).str()),
              -1)
        << "built from the fields";
    // This is the record read from the fixture, not the one built from the fields, so its gaps
    // still hold background bytes.
    return rec;
}

TEST(WindowsLayout, GroupRecordFieldsSitAtTheTableOffsets) {
    // Values are chosen to expose mistakes: 0x01020304 is stored as 04 03 02 01 and reads
    // differently in another byte order, 300 does not fit one byte, and -2 needs a signed field.
    // Bytes 252 to 287, before busy_flag, are in no row and are covered by the background only.
    const std::vector<int_field<G>> ints = {
        INT_AT(G, grp_id, 4, 4, 0x01020304),
        INT_AT(G, rec_version, 162, 2, 500),
        INT_AT(G, grp_elapse_time, 224, 4, -2),
        INT_AT(G, grp_status, 228, 4, 14),
        INT_AT(G, grp_prev_status, 232, 4, 1),
        INT_AT(G, grp_code, 236, 4, 0x7F00AA01),
        INT_AT(G, grp_net_count, 240, 4, 2),
        INT_AT(G, grp_sch_net_count, 244, 4, 300),
        // Flag bytes keep the bit values of the POSIX tables.
        INT_AT(G, attrib_flag, 248, 1, 0xC0),
        INT_AT(G, oper_flag, 249, 1, 0xA5),
        INT_AT(G, save_mode, 250, 1, 0x81),
        INT_AT(G, end_flag, 251, 1, 0x02),
        INT_AT(G, busy_flag, 288, 1, 0x80),
    };
    // The texts of 19 characters fill a 20-byte time field up to its terminator. The offsets run
    // on without a gap from one time to the next: 164, 184, 204, and then 224 for grp_elapse_time.
    const std::vector<text_field<G>> texts = {
        TEXT_AT(G, tag, 0, 4, "GRP"),
        TEXT_AT(G, grp_name, 8, 52, txt(51, 'a')),
        TEXT_AT(G, grp_comment, 60, 102, txt(101, 'b')),
        TEXT_AT(G, grp_plan_time, 164, 20, std::string(19, ' ')),
        TEXT_AT(G, grp_start_time, 184, 20, "2026/12/18 19:00:00"),
        TEXT_AT(G, grp_end_time, 204, 20, txt(19, 'c')),
    };
    const auto rec = check_layout<G>(fx::grp_off::size, ints, texts);
    // From here the raw numbers of the table are tied to the named constants. The equality on
    // save_mode demands that the two masks together give exactly 0x81, while the bit tests after
    // it accept other bits beside the one they name.
    EXPECT_EQ(std::memcmp(rec->tag, W::GRP_REC_TAG, W::GRP_TAG_SIZE), 0);
    EXPECT_EQ(rec->rec_version.get(), W::GRP_REC_VERSION);
    EXPECT_EQ(rec->save_mode, W::GRP_SAVE_OPERATION | W::GRP_SAVE_DELETE);
    EXPECT_TRUE(rec->busy_flag & W::GRP_BUSY);
    EXPECT_TRUE(rec->end_flag & W::GRP_END_ENDED);
}

TEST(WindowsLayout, GroupNetEntryFieldsSitAtTheTableOffsets) {
    // First and last array elements together fix the element size and the count. With 255 numbers
    // of four bytes from 26104, the array ends at 27124, exactly where net_number begins.
    const std::vector<int_field<N>> ints = {
        // "NETG" has no terminating zero.
        INT_AT(N, tag[0], 0, 1, 'N'),
        INT_AT(N, tag[1], 1, 1, 'E'),
        INT_AT(N, tag[2], 2, 1, 'T'),
        INT_AT(N, tag[3], 3, 1, 'G'),
        INT_AT(N, prev_net_count, 56, 4, 255),
        INT_AT(N, attrib_flag, 13076, 1, 0x83),
        INT_AT(N, oper_flag, 13077, 1, 0x8F),
        INT_AT(N, sch_prev_net_count, 13092, 4, 254),
        INT_AT(N, prev_net_number[0], 26104, 4, 7),
        INT_AT(N, prev_net_number[254], 26104 + 4 * 254, 4, 0x01020304),
        INT_AT(N, net_number, 27124, 4, 255),
    };
    // Names are 51 bytes each, so element 1 sits at 111 and element 254 at 13014. The second array
    // ends at 13096 + 51 * 255 = 26101, and the numbers start at the next multiple of four, 26104.
    const std::vector<text_field<N>> texts = {
        TEXT_AT(N, net_name, 4, 52, txt(51, 'n')),
        TEXT_AT(N, prev_net_name[0], 60, 51, txt(50, 'p')),
        TEXT_AT(N, prev_net_name[1], 60 + 51, 51, "B"),
        TEXT_AT(N, prev_net_name[254], 60 + 51 * 254, 51, txt(50, 'q')),
        TEXT_AT(N, execute_day, 13080, 12, txt(11, 'e')),
        TEXT_AT(N, sch_prev_net_name[0], 13096, 51, txt(50, 's')),
        TEXT_AT(N, sch_prev_net_name[254], 13096 + 51 * 254, 51, txt(50, 't')),
    };
    const auto rec = check_layout<N>(fx::grpnet_off::size, ints, texts);
    EXPECT_EQ(std::memcmp(rec->tag, W::GRP_NETINFO_TAG, W::GRP_TAG_SIZE), 0);
    EXPECT_TRUE(rec->attrib_flag & W::NETG_ATTRIB_SCHEDULING);
    EXPECT_TRUE(rec->oper_flag & W::NETG_OPER_PAUSE);
}

TEST(WindowsLayout, JobNetRecordFieldsSitAtTheTableOffsets) {
    // The offsets confirm each other: three calendar years of 48 bytes from 328 end at 472, where
    // base_jobnet_flag lies, and twelve words from 488 end at 536, where monthly_day lies. The end
    // code 0xFFFFFFFE must come back as a large positive number, so its field has to be unsigned,
    // while tasknet_elapse_time must be signed to return -5.
    const std::vector<int_field<T>> ints = {
        INT_AT(T, rec_version, 4, 4, 500),
        INT_AT(T, rec_size, 8, 4, 10000),
        INT_AT(T, tasknet_number, 248, 4, 7),
        INT_AT(T, task_num, 252, 4, 2),
        INT_AT(T, tasknet_elapse_time, 256, 4, -5),
        INT_AT(T, prev_tasknet_elapse_time, 260, 4, 86400),
        INT_AT(T, tasknet_end_code, 264, 4, 0xFFFFFFFEu),
        INT_AT(T, tasknet_status, 268, 4, 14),
        INT_AT(T, prev_tasknet_status, 272, 4, 1),
        INT_AT(T, start_kind, 276, 2, 0x0102),
        INT_AT(T, multitime_count, 278, 2, 6),
        INT_AT(T, starttime.hour, 280, 4, 23),
        INT_AT(T, starttime.minute, 284, 4, 45),
        INT_AT(T, multitime_hour[0], 288, 2, 9),
        INT_AT(T, multitime_hour[5], 298, 2, 21),
        INT_AT(T, multitime_minute[0], 300, 2, 30),
        INT_AT(T, multitime_minute[5], 310, 2, -2),
        INT_AT(T, intervalstart.start_hour, 312, 2, 8),
        INT_AT(T, intervalstart.start_minute, 314, 2, 15),
        INT_AT(T, intervalstart.end_hour, 316, 2, 17),
        INT_AT(T, intervalstart.end_minute, 318, 2, 59),
        INT_AT(T, intervalstart_interval, 320, 4, 3600),
        INT_AT(T, exec_ymd_year, 324, 4, 124),
        // Calendars: year k, month m at 328 + 48 k + 4 (m - 1); words
        // little-endian, bit d - 1 for day d.
        INT_AT(T, exec_ymd.year[0].month[0], 328, 4, 0x80000001u),
        INT_AT(T, exec_ymd.year[1].month[1], 328 + 48 + 4, 4, 0x10000000),  // February 29
        INT_AT(T, exec_ymd.year[2].month[11], 328 + 96 + 44, 4, 0x7FFFFFFF),
        INT_AT(T, base_jobnet_flag, 472, 1, 1),
        INT_AT(T, basedate_flag, 473, 1, -3),
        INT_AT(T, day_of_year.month[0], 476, 1, 0x41),
        INT_AT(T, day_of_year.month[11], 487, 1, 0x7F),
        INT_AT(T, every_year.month[0], 488, 4, 0x00000003),
        INT_AT(T, every_year.month[11], 488 + 44, 4, 0x40000000),
        INT_AT(T, monthly_day, 536, 4, 0x00010002),
        INT_AT(T, monthly_wday[0], 540, 1, 1),
        INT_AT(T, monthly_wday[5], 545, 1, 9),
        INT_AT(T, weekly_wday, 546, 1, 0x7F),
        INT_AT(T, offset_day, 704, 1, -2),
        INT_AT(T, offset_direction, 705, 1, 1),
        INT_AT(T, offset_count_flag, 706, 1, 4),
        INT_AT(T, holiday_shift, 708, 1, 2),
        INT_AT(T, holiday_shift_stop, 709, 1, 1),
        INT_AT(T, holiday_or_flag, 710, 1, 6),
        INT_AT(T, holiday_count, 711, 1, 5),
        INT_AT(T, valid_period_flag, 1220, 1, 1),
        INT_AT(T, valid_start_year, 1224, 4, 2024),
        INT_AT(T, valid_end_year, 1228, 4, 2036),
        INT_AT(T, valid_start_month, 1232, 1, 1),
        INT_AT(T, valid_end_month, 1233, 1, 12),
        INT_AT(T, valid_start_day, 1234, 1, 2),
        INT_AT(T, valid_end_day, 1235, 1, 31),
        INT_AT(T, invalid_period_flag, 1236, 1, 3),
        INT_AT(T, invalid_start_year, 1240, 4, 1999),
        INT_AT(T, invalid_end_year, 1244, 4, 2000),
        INT_AT(T, invalid_start_month, 1248, 1, 3),
        INT_AT(T, invalid_end_month, 1249, 1, 4),
        INT_AT(T, invalid_start_day, 1250, 1, 5),
        INT_AT(T, invalid_end_day, 1251, 1, 6),
        INT_AT(T, jobnet_attr, 1252, 1, 3),
        INT_AT(T, tasknet_pgid, 1460, 4, 4242),
        INT_AT(T, nonrecovery_task_num, 1464, 4, 1),
        // The three times are 64-bit: values beyond 32 bits and a negative one.
        INT_AT(T, utc_time, 1472, 8, 0x0000000180000000),
        INT_AT(T, ymd_utc, 1480, 8, -2),
        INT_AT(T, tasknet_start_gmt, 1488, 8, 0x0102030405060708),
        INT_AT(T, msg_num, 1496, 4, 70),
        INT_AT(T, accept_c[0], 8572, 1, 77),
        INT_AT(T, accept_c[69], 8572 + 69, 1, 0xC3),
        // occured_flg, all nine bytes: only entries 9 and 65 set.
        INT_AT(T, occured_flg[0], 8642, 1, 0),
        INT_AT(T, occured_flg[1], 8642 + 1, 1, 0x40),
        INT_AT(T, occured_flg[2], 8642 + 2, 1, 0),
        INT_AT(T, occured_flg[3], 8642 + 3, 1, 0),
        INT_AT(T, occured_flg[4], 8642 + 4, 1, 0),
        INT_AT(T, occured_flg[5], 8642 + 5, 1, 0),
        INT_AT(T, occured_flg[6], 8642 + 6, 1, 0),
        INT_AT(T, occured_flg[7], 8642 + 7, 1, 0),
        INT_AT(T, occured_flg[8], 8642 + 8, 1, 0x40),
        INT_AT(T, starting_c, 8652, 1, 3),
        INT_AT(T, carry_mark, 9664, 1, 1),
    };
    // The 70 identifiers of 101 bytes run from 1500 to 8570, and accept_c starts two bytes later
    // at 8572. The short "MSG2" in element 1 fixes the step between elements.
    const std::vector<text_field<T>> texts = {
        TEXT_AT(T, tag, 0, 4, "NET"),
        TEXT_AT(T, tasknet_name, 12, 52, txt(51, 'a')),
        TEXT_AT(T, tasknet_comment, 64, 104, txt(103, 'b')),
        TEXT_AT(T, tasknet_start_time, 168, 20, txt(19, 'c')),
        TEXT_AT(T, tasknet_end_time, 188, 20, txt(19, 'd')),
        TEXT_AT(T, tasknet_start_plan, 208, 20, "2026/12/18 10:00"),
        TEXT_AT(T, prev_tasknet_start_plan, 228, 20, txt(19, 'e')),
        TEXT_AT(T, model_name, 548, 104, txt(103, 'f')),
        TEXT_AT(T, base_jobnet_name, 652, 52, txt(51, 'g')),
        TEXT_AT(T, holiday_name[0], 712, 101, txt(100, 'h')),
        TEXT_AT(T, holiday_name[4], 712 + 4 * 101, 101, txt(100, 'i')),
        TEXT_AT(T, Velq_default_hostname, 1256, 68, txt(67, 'j')),
        TEXT_AT(T, grp_name, 1408, 52, txt(51, 'k')),
        TEXT_AT(T, msg_data_id[0], 1500, 101, txt(100, 'l')),
        TEXT_AT(T, msg_data_id[1], 1500 + 101, 101, "MSG2"),
        TEXT_AT(T, msg_data_id[69], 1500 + 69 * 101, 101, txt(100, 'm')),
    };
    // check_layout has already compared occured_flg as bytes; the loop below reads the same record
    // through occured_flg_test. Entry 9 is byte 1, bit 0x80 >> 1 = 0x40, and entry 65 is byte 8
    // with the same bit, which matches the two bytes set in the table. Every other entry must read
    // as clear.
    const auto rec = check_layout<T>(fx::net_off::size, ints, texts);
    EXPECT_EQ(rec->rec_version.get(), W::TASN_REC_VERSION);
    EXPECT_EQ(rec->rec_size.get(), W::TASN_REC_SIZE);
    // occured_flg is a flag byte array: entry i is bit 0x80 >> (i % 8) of
    // byte i / 8 in this build too.
    for (int i = 0; i < W::TASN_MSG_MAX; ++i)
        EXPECT_EQ(W::occured_flg_test(*rec, i), i == 9 || i == 65) << "entry " << i;
}

TEST(WindowsLayout, JobRecordFieldsSitAtTheTableOffsets) {
    // The count 256 would not fit one byte, whereas the list entries are single unsigned bytes and
    // can hold 255. The list covers 1396 to 1651, directly followed by normal_limit at 1652. The
    // flag words from 1664 on are left to the flag test further down.
    const std::vector<int_field<J>> ints = {
        INT_AT(J, rec_size, 4, 4, 2200),
        INT_AT(J, task_number, 1380, 4, 3),
        INT_AT(J, task_status, 1384, 4, 4),
        INT_AT(J, prev_task_status, 1388, 4, 15),
        INT_AT(J, previous_task_number, 1392, 4, 256),
        INT_AT(J, previous_task_num[0], 1396, 1, 1),
        INT_AT(J, previous_task_num[255], 1396 + 255, 1, 255),
        INT_AT(J, normal_limit, 1652, 1, 8),
        INT_AT(J, task_end_code, 1656, 4, 0x80000001u),
        INT_AT(J, icon, 1684, 4, 23),
        INT_AT(J, time_limit, 1692, 4, -2),
    };
    // These fields lie end to end: 8 + 304 = 312, 312 + 132 = 444, and so on up to 1360 + 20 =
    // 1380, where task_number begins. With each one filled to its last character, a wrong size
    // anywhere moves all that follow.
    const std::vector<text_field<J>> texts = {
        TEXT_AT(J, tag, 0, 4, "TSK"),
        TEXT_AT(J, task_command, 8, 304, txt(303, 'a')),
        TEXT_AT(J, task_pathname, 312, 132, txt(131, 'b')),
        TEXT_AT(J, job_comment, 444, 304, txt(303, 'c')),
        TEXT_AT(J, Velq_id, 748, 304, txt(303, 'd')),
        TEXT_AT(J, Velq_hostname, 1052, 68, txt(67, 'e')),
        TEXT_AT(J, Velq_queue, 1120, 68, txt(67, 'f')),
        TEXT_AT(J, Velq_resource, 1188, 68, txt(67, 'g')),
        TEXT_AT(J, ryn_systemname, 1256, 8, txt(7, 'h')),
        TEXT_AT(J, ryn_workunitname, 1264, 76, txt(75, 'i')),
        TEXT_AT(J, task_start_time, 1340, 20, txt(19, 'j')),
        TEXT_AT(J, task_end_time, 1360, 20, txt(19, 'k')),
    };
    const auto rec = check_layout<J>(fx::job_off::size, ints, texts);
    EXPECT_EQ(rec->rec_size.get(), W::TAST_REC_SIZE);
}

// The record builders that other tests start their fixtures from write the
// same places as the tables above.
TEST(WindowsLayout, FixtureBuildersWriteTheTablePlaces) {
    auto g = std::make_unique<G>();
    // The image returned by the builder is a temporary that lives until the end of this statement,
    // so the copy has to be made in the same expression; a data pointer kept for later would
    // dangle.
    std::memcpy(g.get(), fx::grp_record("G1", 9, 3).str().data(), sizeof(G));
    EXPECT_EQ(std::memcmp(g->tag, W::GRP_REC_TAG, W::GRP_TAG_SIZE), 0);
    EXPECT_STREQ(g->grp_name, "G1");
    EXPECT_EQ(g->grp_id.get(), 9);
    EXPECT_EQ(g->grp_net_count.get(), 3);
    EXPECT_EQ(g->grp_status.get(), 3);
    EXPECT_EQ(g->rec_version.get(), W::GRP_REC_VERSION);

    auto e = std::make_unique<N>();
    std::memcpy(e.get(), fx::grp_net_entry("NET1", 4).str().data(), sizeof(N));
    // Compared by length, because this tag has no terminating zero and a string comparison would
    // read on into net_name.
    EXPECT_EQ(std::memcmp(e->tag, W::GRP_NETINFO_TAG, W::GRP_TAG_SIZE), 0);
    EXPECT_STREQ(e->net_name, "NET1");
    EXPECT_EQ(e->net_number.get(), 4);

    auto n = std::make_unique<T>();
    std::memcpy(n.get(), fx::net_record("NETA", 7, 2).str().data(), sizeof(T));
    // A string comparison works for this tag, as its fourth byte is the terminating zero.
    EXPECT_STREQ(n->tag, "NET");
    EXPECT_EQ(n->rec_version.get(), W::TASN_REC_VERSION);
    EXPECT_EQ(n->rec_size.get(), W::TASN_REC_SIZE);
    EXPECT_STREQ(n->tasknet_name, "NETA");
    EXPECT_EQ(n->tasknet_number.get(), 7);
    EXPECT_EQ(n->task_num.get(), 2);
    // The call passes 7 and 2 but no 3, so this status is the builder's own choice. Tests that
    // start from such a record depend on it.
    EXPECT_EQ(n->tasknet_status.get(), 3u);

    auto j = std::make_unique<J>();
    std::memcpy(j.get(), fx::job_record(5).str().data(), sizeof(J));
    EXPECT_STREQ(j->tag, "TSK");
    EXPECT_EQ(j->rec_size.get(), W::TAST_REC_SIZE);
    EXPECT_EQ(j->task_number.get(), 5);
    EXPECT_EQ(j->task_status.get(), 3u);
}

// One named flag: the offset of its word and its place in the listed order.
template <typename R>
struct flag_case {
    const char* name;
    std::size_t off;
    // The bit number counted from the least significant bit. It is given apart from the mask so
    // that the two can be checked against each other.
    int index;
    std::uint32_t mask;
    // Returns a reference, so the same accessor serves for reading the word and for setting a flag
    // in it.
    W::flag_word& (*word)(R&);
};
// The mask expression itself becomes the name, so a failure message shows the full constant, such
// as W::save_flag_bits::net_add.
#define FLAG_AT(R, w, off, index, mask)                                           \
    flag_case<R> {                                                                \
#mask, (off), (index), (mask), [](R & r) -> W::flag_word& { return r.w; } \
    }

// Each flag alone: read from a fixture with only its bit (1 << index of the
// little-endian word) set, the word holds exactly its mask; set through its
// mask on a zero record, it gives exactly that fixture.
template <typename R>
void check_flags(std::size_t size, const std::vector<flag_case<R>>& flags) {
    for (const auto& f : flags) {
        // A new image for each flag, so no bit from the previous one remains. Index 9 of the word
        // at 1328 must be mask 0x200, which is the value 0x02 in byte 1329.
        fx::le_bytes img(size);
        img.flag(f.off, f.index);
        auto rec = std::make_unique<R>();
        std::memcpy(rec.get(), img.str().data(), size);
        // Equality on the whole word rules out any extra bit; the next line then exercises test()
        // on the same word.
        EXPECT_EQ(f.word(*rec).get(), f.mask) << f.name;
        EXPECT_TRUE(f.word(*rec).test(f.mask)) << f.name;

        auto fresh = std::make_unique<R>();
        f.word(*fresh).set(f.mask);
        // Compares the whole record, so a set() that also changes a neighbouring word fails as
        // well.
        EXPECT_EQ(first_difference(bytes_of(fresh.get(), size), img.str()), -1) << f.name;
    }
}

// Indexes are not always consecutive: carry_attr is bit 16, mask 0x10000, which falls in byte
// 1338, and the one flag listed for exempt_word and for carry_word is bit 1, mask 0x2. These are
// the places where counting the flags in order would give a wrong mask.
TEST(WindowsLayout, FlagWordsHoldTheFirstFlagInTheLeastSignificantBit) {
    // The word at its offset, the flags in the order the tables list them.
    check_flags<T>(fx::net_off::size,
                   {
                       FLAG_AT(T, grp_flag, 1324, 0, W::grp_flag_bits::grp_define),
                       FLAG_AT(T, grp_flag, 1324, 1, W::grp_flag_bits::net_info_chg),
                       FLAG_AT(T, tasknet_op, 1328, 0, W::tasknet_op_bits::net_control),
                       FLAG_AT(T, tasknet_op, 1328, 1, W::tasknet_op_bits::net_cancel),
                       FLAG_AT(T, tasknet_op, 1328, 2, W::tasknet_op_bits::start),
                       FLAG_AT(T, tasknet_op, 1328, 3, W::tasknet_op_bits::rerun),
                       FLAG_AT(T, tasknet_op, 1328, 4, W::tasknet_op_bits::msg_start),
                       FLAG_AT(T, tasknet_op, 1328, 5, W::tasknet_op_bits::pause),
                       FLAG_AT(T, tasknet_op, 1328, 6, W::tasknet_op_bits::liberate),
                       FLAG_AT(T, tasknet_op, 1328, 7, W::tasknet_op_bits::disable),
                       FLAG_AT(T, tasknet_op, 1328, 8, W::tasknet_op_bits::enable),
                       FLAG_AT(T, tasknet_op, 1328, 9, W::tasknet_op_bits::cope),
                       FLAG_AT(T, save_flag, 1332, 0, W::save_flag_bits::net_control),
                       FLAG_AT(T, save_flag, 1332, 1, W::save_flag_bits::net_add),
                       FLAG_AT(T, save_flag, 1332, 2, W::save_flag_bits::net_change),
                       FLAG_AT(T, save_flag, 1332, 3, W::save_flag_bits::net_delete),
                       FLAG_AT(T, attrib_flag, 1336, 0, W::attrib_flag_bits::execute),
                       FLAG_AT(T, attrib_flag, 1336, 1, W::attrib_flag_bits::msg_start),
                       FLAG_AT(T, attrib_flag, 1336, 2, W::attrib_flag_bits::alarm_start),
                       FLAG_AT(T, attrib_flag, 1336, 3, W::attrib_flag_bits::ipl_start),
                       FLAG_AT(T, attrib_flag, 1336, 16, W::attrib_flag_bits::carry_attr),
                       FLAG_AT(T, msg_flag, 9216, 0, W::msg_flag_bits::and_flag),
                       FLAG_AT(T, msg_flag, 9216, 1, W::msg_flag_bits::sequential),
                       FLAG_AT(T, msg_flag, 9216, 2, W::msg_flag_bits::starting_day),
                       FLAG_AT(T, msg_flag, 9216, 3, W::msg_flag_bits::msg_and),
                       FLAG_AT(T, exempt_word, 9292, 1, W::exempt_word_bits::exempt_flag),
                       FLAG_AT(T, carry_word, 9660, 1, W::carry_word_bits::carry_mark_off),
                   });
    // The job's oper_flag has its own numbering: cancel is bit 1 here and in tasknet_op, but rerun
    // is bit 2 against 3 and pause is bit 3 against 5. The masks of one word must not be used on
    // the other.
    check_flags<J>(fx::job_off::size,
                   {
                       FLAG_AT(J, jes_flag, 1664, 0, W::jes_flag_bits::exclusive_flag),
                       FLAG_AT(J, oper_flag, 1668, 0, W::oper_flag_bits::job_control),
                       FLAG_AT(J, oper_flag, 1668, 1, W::oper_flag_bits::cancel),
                       FLAG_AT(J, oper_flag, 1668, 2, W::oper_flag_bits::rerun),
                       FLAG_AT(J, oper_flag, 1668, 3, W::oper_flag_bits::pause),
                       FLAG_AT(J, oper_flag, 1668, 4, W::oper_flag_bits::liberate),
                       FLAG_AT(J, oper_flag, 1668, 5, W::oper_flag_bits::disable),
                       FLAG_AT(J, oper_flag, 1668, 6, W::oper_flag_bits::enable),
                       FLAG_AT(J, job_flag, 1672, 0, W::job_flag_bits::abnormal_ignore_flag),
                       FLAG_AT(J, job_flag, 1672, 1, W::job_flag_bits::checkpoint),
                       FLAG_AT(J, job_flag, 1672, 2, W::job_flag_bits::nooutput),
                       FLAG_AT(J, job_flag, 1672, 3, W::job_flag_bits::recovery),
                       FLAG_AT(J, job_flag, 1672, 4, W::job_flag_bits::retry),
                   });
}

}  // namespace
