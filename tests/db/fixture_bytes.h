// Fixture bytes for the database record tests.
//
// The record layouts are written here a second time, independently of the
// record structs: every field is put at its literal offset, big-endian, with
// the flag-word bit positions spelled out. A fixture built here and read
// through the structs therefore fails when a struct field sits at the wrong
// offset or converts in the wrong byte order.
//
// Append writers for further record kinds at the end of this file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace fixture {

// One record image under construction.
struct bytes {
    std::string b;
    explicit bytes(std::size_t size) : b(size, '\0') {}

    void check(std::size_t off, std::size_t n) const {
        if (off + n > b.size()) throw std::out_of_range("fixture field past the record end");
    }
    bytes& u8(std::size_t off, std::uint8_t v) {
        check(off, 1);
        b[off] = static_cast<char>(v);
        return *this;
    }
    bytes& be16(std::size_t off, std::uint16_t v) {
        check(off, 2);
        b[off] = static_cast<char>(v >> 8);
        b[off + 1] = static_cast<char>(v & 0xFF);
        return *this;
    }
    bytes& be32(std::size_t off, std::uint32_t v) {
        check(off, 4);
        for (int i = 0; i < 4; ++i) b[off + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
        return *this;
    }
    bytes& s32(std::size_t off, std::int32_t v) { return be32(off, static_cast<std::uint32_t>(v)); }
    bytes& s16(std::size_t off, std::int16_t v) { return be16(off, static_cast<std::uint16_t>(v)); }
    // A text field of `size` bytes: the string, zero-filled to the end.
    bytes& text(std::size_t off, std::size_t size, std::string_view s) {
        check(off, size);
        if (s.size() >= size) throw std::length_error("fixture text does not fit its field");
        std::memset(&b[off], 0, size);
        std::memcpy(&b[off], s.data(), s.size());
        return *this;
    }
    // Sets flag number `index` (0 = first listed) of a POSIX flag word.
    bytes& flag(std::size_t off, int index) {
        check(off, 4);
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = (w << 8) | static_cast<unsigned char>(b[off + i]);
        return be32(off, w | (0x80000000u >> index));
    }
    std::uint32_t get_be32(std::size_t off) const {
        check(off, 4);
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = (w << 8) | static_cast<unsigned char>(b[off + i]);
        return w;
    }
    const std::string& str() const { return b; }
};

// ---- Job net file ------------------------------------------------------

// Offsets of the job net record (4000 bytes).
namespace net_off {
constexpr std::size_t size = 4000;
constexpr std::size_t tag = 0, rec_version = 4, rec_size = 8, tasknet_name = 12,
                      tasknet_comment = 24, tasknet_start_time = 52, tasknet_end_time = 72,
                      tasknet_start_plan = 92, prev_tasknet_start_plan = 112, tasknet_number = 132,
                      task_num = 136, tasknet_elapse_time = 140, prev_tasknet_elapse_time = 144,
                      tasknet_end_code = 148, tasknet_status = 152, prev_tasknet_status = 156,
                      start_kind = 160, multitime_count = 162, starttime = 164,
                      multitime_hour = 172, multitime_minute = 184, intervalstart = 196,
                      interval = 204, exec_ymd_year = 208, exec_ymd = 212, base_jobnet_flag = 356,
                      basedate_flag = 357, day_of_year = 360, every_year = 372, monthly_day = 420,
                      monthly_wday = 424, weekly_wday = 430, model_name = 432,
                      base_jobnet_name = 460, offset_day = 472, offset_direction = 473,
                      offset_count_flag = 474, holiday_shift = 476, holiday_shift_stop = 477,
                      holiday_or_flag = 478, holiday_count = 479, holiday_name = 480,
                      valid_period = 608, invalid_period = 624, jobnet_attr = 640,
                      velq_default_hostname = 644, grp_flag = 712, tasknet_op = 716,
                      save_flag = 720, attrib_flag = 724, grp_name = 796, utc_time = 808,
                      ymd_utc = 812, tasknet_start_gmt = 816, tasknet_pgid = 820,
                      nonrecovery_task_num = 824, msg_num = 832, msg_id = 836, accept_c = 1748,
                      occured_flg = 1818, starting_c = 1828, msg_flag = 2112, exempt_word = 2188,
                      carry_word = 2384, carry_mark = 2388;
}  // namespace net_off

// Offsets of the job record (1000 bytes).
namespace job_off {
constexpr std::size_t size = 1000;
constexpr std::size_t tag = 0, rec_size = 4, task_command = 8, task_pathname = 76,
                      job_comment = 144, velq_id = 212, velq_hostname = 280, velq_queue = 348,
                      velq_resource = 416, ryn_systemname = 484, ryn_workunitname = 492,
                      task_start_time = 532, task_end_time = 552, task_number = 572,
                      task_status = 576, prev_task_status = 580, previous_task_number = 584,
                      previous_task_num = 588, normal_limit = 845, task_end_code = 848,
                      jes_flag = 856, oper_flag = 860, job_flag = 864, icon = 876, time_limit = 884;
}  // namespace job_off

// A job net record with its tag, version and size, the given name, number and
// job count, status 3.
inline bytes net_record(std::string_view name, std::int32_t number, std::int32_t task_num) {
    bytes r(net_off::size);
    r.text(net_off::tag, 4, "NET")
        .be32(net_off::rec_version, 400)
        .be32(net_off::rec_size, 4000)
        .text(net_off::tasknet_name, 12, name)
        .s32(net_off::tasknet_number, number)
        .s32(net_off::task_num, task_num)
        .be32(net_off::tasknet_status, 3);
    return r;
}

// A job record with its tag and size, the given number, status 3.
inline bytes job_record(std::int32_t number) {
    bytes r(job_off::size);
    r.text(job_off::tag, 4, "TSK")
        .be32(job_off::rec_size, 1000)
        .s32(job_off::task_number, number)
        .be32(job_off::task_status, 3);
    return r;
}

}  // namespace fixture

// ---- Group file --------------------------------------------------------

namespace fixture {

// Offsets of the group record (1200 bytes).
namespace grp_off {
constexpr std::size_t size = 1200;
constexpr std::size_t tag = 0, grp_id = 4, grp_name = 8, grp_comment = 20, rec_version = 46,
                      grp_plan_time = 48, grp_start_time = 68, grp_end_time = 88,
                      grp_elapse_time = 108, grp_status = 112, grp_prev_status = 116,
                      grp_code = 120, grp_net_count = 124, grp_sch_net_count = 128,
                      attrib_flag = 132, oper_flag = 133, save_mode = 134, end_flag = 135,
                      busy_flag = 160;
}  // namespace grp_off

// Offsets of the job net entry of a group (6000 bytes). The name arrays hold
// 255 entries of 9 bytes, prev_net_number 255 big-endian s32.
namespace grpnet_off {
constexpr std::size_t size = 6000;
constexpr std::size_t tag = 0, net_name = 4, prev_net_count = 20, prev_net_name = 24,
                      attrib_flag = 2328, oper_flag = 2329, execute_day = 2332,
                      sch_prev_net_count = 2344, sch_prev_net_name = 2348, prev_net_number = 4644,
                      net_number = 5664;
constexpr std::size_t name_size = 9;
}  // namespace grpnet_off

// A group record with its tag, version 400, the given name, number and entry
// count, status 3.
inline bytes grp_record(std::string_view name, std::int32_t id, std::int32_t net_count) {
    bytes r(grp_off::size);
    r.text(grp_off::tag, 4, "GRP")
        .s32(grp_off::grp_id, id)
        .text(grp_off::grp_name, 12, name)
        .s16(grp_off::rec_version, 400)
        .s32(grp_off::grp_status, 3)
        .s32(grp_off::grp_net_count, net_count);
    return r;
}

// A job net entry with its tag "NETG" (no terminating zero), name and number.
inline bytes grp_net_entry(std::string_view name, std::int32_t number) {
    bytes r(grpnet_off::size);
    r.u8(0, 'N').u8(1, 'E').u8(2, 'T').u8(3, 'G');
    r.text(grpnet_off::net_name, 16, name).s32(grpnet_off::net_number, number);
    return r;
}

// Predecessor i of an entry: its name and number.
inline bytes& grp_net_prev(bytes& r, int i, std::string_view name, std::int32_t number) {
    r.text(grpnet_off::prev_net_name + grpnet_off::name_size * i, grpnet_off::name_size, name);
    return r.s32(grpnet_off::prev_net_number + 4 * i, number);
}

}  // namespace fixture
