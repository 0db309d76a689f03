// Fixture bytes for the database records of the Windows build.
//
// The Windows record layouts are written here a second time, independently of
// the record structs: every field is put at its literal offset, little-endian,
// with the flag-word bit positions spelled out (the first listed flag in the
// least significant bit). A fixture built here and read through the structs
// therefore fails when a struct field sits at the wrong offset, has the wrong
// width or converts in the wrong byte order. The POSIX counterpart is
// fixture_bytes.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fixture::windows {

// One little-endian record image under construction.
struct le_bytes {
    std::string b;
    explicit le_bytes(std::size_t size) : b(size, '\0') {}

    void check(std::size_t off, std::size_t n) const {
        if (off + n > b.size()) throw std::out_of_range("fixture field past the record end");
    }
    // The low `width` bytes of v at off, least significant first.
    le_bytes& le(std::size_t off, int width, std::uint64_t v) {
        check(off, static_cast<std::size_t>(width));
        for (int i = 0; i < width; ++i) b[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    le_bytes& u8(std::size_t off, std::uint8_t v) { return le(off, 1, v); }
    le_bytes& le16(std::size_t off, std::uint16_t v) { return le(off, 2, v); }
    le_bytes& le32(std::size_t off, std::uint32_t v) { return le(off, 4, v); }
    le_bytes& le64(std::size_t off, std::uint64_t v) { return le(off, 8, v); }
    le_bytes& s16(std::size_t off, std::int16_t v) {
        return le16(off, static_cast<std::uint16_t>(v));
    }
    le_bytes& s32(std::size_t off, std::int32_t v) {
        return le32(off, static_cast<std::uint32_t>(v));
    }
    le_bytes& s64(std::size_t off, std::int64_t v) {
        return le64(off, static_cast<std::uint64_t>(v));
    }
    // A text field of `size` bytes: the string, zero-filled to the end.
    le_bytes& text(std::size_t off, std::size_t size, std::string_view s) {
        check(off, size);
        if (s.size() >= size) throw std::length_error("fixture text does not fit its field");
        std::memset(&b[off], 0, size);
        std::memcpy(&b[off], s.data(), s.size());
        return *this;
    }
    std::uint32_t get_le32(std::size_t off) const {
        check(off, 4);
        std::uint32_t w = 0;
        for (int i = 3; i >= 0; --i) w = (w << 8) | static_cast<unsigned char>(b[off + i]);
        return w;
    }
    // Sets flag number `index` (0 = first listed) of a Windows flag word.
    le_bytes& flag(std::size_t off, int index) {
        return le32(off, get_le32(off) | (std::uint32_t{1} << index));
    }
    const std::string& str() const { return b; }
};

// ---- Group file (".grz") -------------------------------------------------

// Offsets of the group record (1000 bytes).
namespace grp_off {
constexpr std::size_t size = 1000;
constexpr std::size_t tag = 0, grp_id = 4, grp_name = 8, grp_comment = 60, rec_version = 162,
                      grp_plan_time = 164, grp_start_time = 184, grp_end_time = 204,
                      grp_elapse_time = 224, grp_status = 228, grp_prev_status = 232,
                      grp_code = 236, grp_net_count = 240, grp_sch_net_count = 244,
                      attrib_flag = 248, oper_flag = 249, save_mode = 250, end_flag = 251,
                      busy_flag = 288;
constexpr std::size_t name_size = 52, comment_size = 102, time_size = 20;
}  // namespace grp_off

// Offsets of the job net entry of a group (27400 bytes). The name arrays hold
// 255 entries of 51 bytes, prev_net_number 255 little-endian s32.
namespace grpnet_off {
constexpr std::size_t size = 27400;
constexpr std::size_t tag = 0, net_name = 4, prev_net_count = 56, prev_net_name = 60,
                      attrib_flag = 13076, oper_flag = 13077, execute_day = 13080,
                      sch_prev_net_count = 13092, sch_prev_net_name = 13096,
                      prev_net_number = 26104, net_number = 27124;
constexpr std::size_t net_name_size = 52, name_size = 51, execute_day_size = 12;
}  // namespace grpnet_off

// A group record with its tag, version 500, the given name, number and entry
// count, status 3.
inline le_bytes grp_record(std::string_view name, std::int32_t id, std::int32_t net_count) {
    le_bytes r(grp_off::size);
    r.text(grp_off::tag, 4, "GRP")
        .s32(grp_off::grp_id, id)
        .text(grp_off::grp_name, grp_off::name_size, name)
        .s16(grp_off::rec_version, 500)
        .s32(grp_off::grp_status, 3)
        .s32(grp_off::grp_net_count, net_count);
    return r;
}

// A job net entry with its tag "NETG" (no terminating zero), name and number.
inline le_bytes grp_net_entry(std::string_view name, std::int32_t number) {
    le_bytes r(grpnet_off::size);
    r.u8(0, 'N').u8(1, 'E').u8(2, 'T').u8(3, 'G');
    r.text(grpnet_off::net_name, grpnet_off::net_name_size, name)
        .s32(grpnet_off::net_number, number);
    return r;
}

// ---- Job net file (".dbz") -----------------------------------------------

// Offsets of the job net record (10000 bytes).
namespace net_off {
constexpr std::size_t size = 10000;
constexpr std::size_t tag = 0, rec_version = 4, rec_size = 8, tasknet_name = 12,
                      tasknet_comment = 64, tasknet_start_time = 168, tasknet_end_time = 188,
                      tasknet_start_plan = 208, prev_tasknet_start_plan = 228, tasknet_number = 248,
                      task_num = 252, tasknet_elapse_time = 256, prev_tasknet_elapse_time = 260,
                      tasknet_end_code = 264, tasknet_status = 268, prev_tasknet_status = 272,
                      start_kind = 276, multitime_count = 278, starttime = 280,
                      multitime_hour = 288, multitime_minute = 300, intervalstart = 312,
                      interval = 320, exec_ymd_year = 324, exec_ymd = 328, base_jobnet_flag = 472,
                      basedate_flag = 473, day_of_year = 476, every_year = 488, monthly_day = 536,
                      monthly_wday = 540, weekly_wday = 546, model_name = 548,
                      base_jobnet_name = 652, offset_day = 704, offset_direction = 705,
                      offset_count_flag = 706, holiday_shift = 708, holiday_shift_stop = 709,
                      holiday_or_flag = 710, holiday_count = 711, holiday_name = 712,
                      valid_period = 1220, invalid_period = 1236, jobnet_attr = 1252,
                      velq_default_hostname = 1256, grp_flag = 1324, tasknet_op = 1328,
                      save_flag = 1332, attrib_flag = 1336, grp_name = 1408, tasknet_pgid = 1460,
                      nonrecovery_task_num = 1464, utc_time = 1472, ymd_utc = 1480,
                      tasknet_start_gmt = 1488, msg_num = 1496, msg_id = 1500, accept_c = 8572,
                      occured_flg = 8642, starting_c = 8652, msg_flag = 9216, exempt_word = 9292,
                      carry_word = 9660, carry_mark = 9664;
// Entry sizes of the text arrays.
constexpr std::size_t holiday_name_size = 101, msg_id_size = 101;
}  // namespace net_off

// Offsets of the job record (2200 bytes).
namespace job_off {
constexpr std::size_t size = 2200;
constexpr std::size_t tag = 0, rec_size = 4, task_command = 8, task_pathname = 312,
                      job_comment = 444, velq_id = 748, velq_hostname = 1052, velq_queue = 1120,
                      velq_resource = 1188, ryn_systemname = 1256, ryn_workunitname = 1264,
                      task_start_time = 1340, task_end_time = 1360, task_number = 1380,
                      task_status = 1384, prev_task_status = 1388, previous_task_number = 1392,
                      previous_task_num = 1396, normal_limit = 1652, task_end_code = 1656,
                      jes_flag = 1664, oper_flag = 1668, job_flag = 1672, icon = 1684,
                      time_limit = 1692;
}  // namespace job_off

// A job net record with its tag, version 500 and size 10000, the given name,
// number and job count, status 3.
inline le_bytes net_record(std::string_view name, std::int32_t number, std::int32_t task_num) {
    le_bytes r(net_off::size);
    r.text(net_off::tag, 4, "NET")
        .le32(net_off::rec_version, 500)
        .le32(net_off::rec_size, 10000)
        .text(net_off::tasknet_name, 52, name)
        .s32(net_off::tasknet_number, number)
        .s32(net_off::task_num, task_num)
        .le32(net_off::tasknet_status, 3);
    return r;
}

// A job record with its tag and size 2200, the given number, status 3.
inline le_bytes job_record(std::int32_t number) {
    le_bytes r(job_off::size);
    r.text(job_off::tag, 4, "TSK")
        .le32(job_off::rec_size, 2200)
        .s32(job_off::task_number, number)
        .le32(job_off::task_status, 3);
    return r;
}

}  // namespace fixture::windows
