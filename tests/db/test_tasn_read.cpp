// The job net file read from disk: fixtures written byte by byte at the table
// offsets, the three readers and the process-wide file, broken files of each
// kind, and the argument and system-call failures of the opening step.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/orva_block_io.h"
#include "db/orva_tasn_rec.h"
#include "fixture_bytes.h"
#include "orva_test_support.h"
#include "platform/orva_file_view.h"
#include "platform/posix/orva_sys.h"
#include "util/cmd_status.h"

namespace {

namespace job_off = fixture::job_off;
namespace net_off = fixture::net_off;

// Joins the record images in list order with nothing between them, so the order of the arguments
// is the layout of the file. A job net has to come directly before its jobs, since the readers
// take the jobs from the bytes that follow it.
std::string cat(const std::vector<fixture::bytes>& recs) {
    std::string s;
    for (const auto& r : recs) s += r.str();
    return s;
}

// Counts the jobs actually linked to a job net, which is independent of the task_num stored in its
// record: get_net_info2 leaves the list empty while task_num stays 3. The pointer is followed at
// once, so a test must first make sure that the job net is there.
int jobs_of(const tasn_rec* n) {
    int k = 0;
    for (const tast_rec* j = n->task; j; j = j->next) ++k;
    return k;
}

// A null list counts as 0, so an ASSERT on the expected count also catches a reader that failed
// and protects the dereferences after it.
int nets_of(const tasn_rec* l) {
    int k = 0;
    for (; l; l = l->next) ++k;
    return k;
}

// Gives the tests a sandbox with a database directory and the path of the job net file of user P1.
// Error code, system-call table and the process-wide job net file outlive a single test, so SetUp
// clears the first and TearDown puts back the other two.
class TasnRead : public ::testing::Test {
protected:
    orva_test::Sandbox sb;
    std::string db, path;

    void SetUp() override {
        sb.use();
        db = sb.db_dir(0);
        path = db + "/P1.dbx";
        cmd_error_init();
    }
    // Runs also after a test that stopped at an ASSERT with a hook installed or the process-wide
    // file open. The real system calls are restored first so that the close does not run into a
    // hook. Many tests open no process-wide file, so the close has to accept that as well.
    void TearDown() override {
        orva_sys_reset();
        tasn_rec_file_close();
    }
    // The whole dump log so far. A log that does not exist yet reads as an empty string, so a test
    // can take the state before its first error without a special case.
    std::string dumps() const {
        const std::string f = sb.common_dir() + "/log/errdump.log";
        return orva_test::exists(f) ? orva_test::read_file(f) : std::string();
    }
    // Dumps written since before (the dump log then), without their time
    // lines, so that two runs a second apart compare equal.
    std::string dumps_since(const std::string& before) const {
        // Relies on the log growing at its end only: the earlier content is dropped by its length,
        // and substr would throw if the log had become shorter.
        std::string added = dumps().substr(before.size());
        // The label itself stays in the text and just the 19 characters of the time after it go,
        // so a missing or additional time line still makes two runs differ.
        const std::string mark = "Occurring time of Error : ";
        for (std::size_t at = added.find(mark); at != std::string::npos;
             at = added.find(mark, at)) {
            // Moving past the label before erasing makes the next search start behind it. Without
            // this step the same label would be found again and the loop would not end.
            at += mark.size();
            // "YYYY/MM/DD hh:mm:ss"
            added.erase(at, std::min<std::size_t>(19, added.size() - at));
        }
        return added;
    }
};

// One job net with every kind of field set at its literal offset, two jobs,
// and bytes the system does not interpret, which must survive a round trip.
std::string rich_file() {
    // Starts from a valid record named NETA with number 7 and two jobs, then overrides or adds
    // fields. Array entries are reached by hand: exec_ymd + 48 + 4 skips one year of 12 four-byte
    // months and then January, and holiday_name + 25 is the second 25-byte name. Signed and
    // unsigned values with the top bit set, such as -5 and 0xFFFFFFFE, show a wrong conversion.
    // The single bytes at 358, 2500 and 3999 have no field here and matter for the write-back
    // comparison, 3999 being the last byte of the record.
    auto n = fixture::net_record("NETA", 7, 2);
    n.be32(net_off::rec_version, 401)
        .text(net_off::tasknet_comment, 28, "daily batch")
        .text(net_off::tasknet_start_plan, 20, "2024/05/01 10:00")
        .s32(net_off::tasknet_elapse_time, -5)
        .be32(net_off::tasknet_end_code, 0xFFFFFFFEu)
        .be32(net_off::tasknet_status, 14)
        .be32(net_off::prev_tasknet_status, 1)
        .be16(net_off::start_kind, 1)
        .s16(net_off::multitime_count, 2)
        .s32(net_off::starttime + 4, 45)
        .s16(net_off::multitime_hour + 2, 12)
        .s16(net_off::multitime_minute + 2, 30)
        .s16(net_off::intervalstart + 6, 59)
        .be32(net_off::interval, 3600)
        .s32(net_off::exec_ymd_year, 124)
        .be32(net_off::exec_ymd + 48 + 4, 0x10000000u)  // year 1, February, day 29
        .u8(net_off::day_of_year + 11, 0x41)
        .be32(net_off::every_year, 0x80000001u)
        .be32(net_off::monthly_day, 0x00010002u)
        .u8(net_off::monthly_wday + 5, 9)
        .u8(net_off::weekly_wday, 0x7F)
        .text(net_off::model_name, 28, "MODEL")
        .u8(net_off::offset_day, 0xFE)
        .u8(net_off::holiday_shift, 2)
        .u8(net_off::holiday_count, 2)
        .text(net_off::holiday_name + 25, 25, "second")
        .u8(net_off::valid_period, 1)
        .s32(net_off::valid_period + 4, 2024)
        .s32(net_off::valid_period + 8, 2025)
        .u8(net_off::valid_period + 15, 31)
        .s32(net_off::invalid_period + 8, 1999)
        .u8(net_off::jobnet_attr, 3)
        .text(net_off::velq_default_hostname, 68, "host-a")
        .flag(net_off::grp_flag, 0)
        .flag(net_off::tasknet_op, 9)
        .flag(net_off::save_flag, 2)
        .flag(net_off::attrib_flag, 0)
        .flag(net_off::attrib_flag, 16)
        .text(net_off::grp_name, 12, "G1")
        .s32(net_off::tasknet_pgid, 4242)
        .s32(net_off::nonrecovery_task_num, 1)
        .s32(net_off::msg_num, 2)
        .text(net_off::msg_id + 13, 13, "MSG2")
        .u8(net_off::accept_c + 1, 77)
        .u8(net_off::occured_flg + 1, 0x40)  // entry 9
        .u8(net_off::starting_c, 3)
        .flag(net_off::msg_flag, 3)
        .flag(net_off::exempt_word, 1)
        .flag(net_off::carry_word, 1)
        .u8(net_off::carry_mark, 1)
        .u8(358, 0xA1)
        .u8(2500, 0x5A)
        .u8(3999, 0xC3);
    // The job numbers 3 and 4 differ from the positions 1 and 2 in the list, so a reader that
    // numbered jobs by position would be noticed.
    auto j1 = fixture::job_record(3);
    // Offset 999 is the last byte of the 1000-byte job record. Setting it shows a copy that ends
    // too early, which a zero there would hide.
    j1.text(job_off::task_command, 68, "CHILD1")
        .text(job_off::velq_id, 68, "jobname")
        .be32(job_off::previous_task_number, 2)
        .u8(job_off::previous_task_num, 1)
        .u8(job_off::previous_task_num + 1, 2)
        .u8(job_off::normal_limit, 8)
        .flag(job_off::job_flag, 3)
        .flag(job_off::oper_flag, 6)
        .flag(job_off::jes_flag, 0)
        .s32(job_off::icon, 23)
        .s32(job_off::time_limit, -1)
        .u8(999, 0x77);
    // Carries one distinctive field besides its number. The test reaches it through the next
    // pointer of the first job, which proves the second record was linked and not the first one
    // read twice.
    auto j2 = fixture::job_record(4);
    j2.text(job_off::ryn_workunitname, 40, "unit");
    // The image is 4000 + 2 x 1000 = 6000 bytes long, and task_num 2 in the job net matches the
    // two jobs behind it.
    return cat({n, j1, j2});
}

// Two independent descriptions of the layout meet here: the fixture puts bytes at literal offsets
// and the checks read them through the struct members. A field that moved, changed width or lost
// its byte order fails at its own line, and the final comparison covers the bytes that have no
// check of their own.
TEST_F(TasnRead, FixtureFieldsReadAtTheirOffsetsAndWriteBackUnchanged) {
    const std::string image = rich_file();
    orva_test::write_file(path, image);

    tasn_rec* list = get_net_info(db.c_str(), "P1", -1);
    ASSERT_NE(list, nullptr) << cmd_error_get();
    const tasn_rec& n = *list;
    EXPECT_STREQ(n.tasknet_name, "NETA");
    EXPECT_EQ(n.rec_version.get(), 401u);
    EXPECT_EQ(n.rec_size.get(), 4000u);
    EXPECT_STREQ(n.tasknet_comment, "daily batch");
    EXPECT_STREQ(n.tasknet_start_plan, "2024/05/01 10:00");
    EXPECT_EQ(n.tasknet_number.get(), 7);
    EXPECT_EQ(n.task_num.get(), 2);
    EXPECT_EQ(n.tasknet_elapse_time.get(), -5);
    EXPECT_EQ(n.tasknet_end_code.get(), 0xFFFFFFFEu);
    EXPECT_EQ(n.tasknet_status.get(), 14u);
    EXPECT_EQ(n.prev_tasknet_status.get(), 1u);
    EXPECT_EQ(n.start_kind.get(), 1u);
    EXPECT_EQ(n.multitime_count.get(), 2);
    EXPECT_EQ(n.starttime.minute.get(), 45);
    EXPECT_EQ(n.multitime_hour[1].get(), 12);
    EXPECT_EQ(n.multitime_minute[1].get(), 30);
    EXPECT_EQ(n.intervalstart.end_minute.get(), 59);
    EXPECT_EQ(n.intervalstart_interval.get(), 3600u);
    EXPECT_EQ(n.exec_ymd_year.get(), 124);
    // Indexes count from 0, so year[1].month[1] is February of the second year. Day d is bit d - 1
    // from the low end, which makes day 29 the value 1 << 28 = 0x10000000.
    EXPECT_EQ(n.exec_ymd.year[1].month[1].get(), 0x10000000u);
    EXPECT_EQ(n.day_of_year.month[11], 0x41);
    EXPECT_EQ(n.every_year.month[0].get(), 0x80000001u);
    EXPECT_EQ(n.monthly_day.get(), 0x00010002u);
    EXPECT_EQ(n.monthly_wday[5], 9);
    EXPECT_EQ(n.weekly_wday, 0x7F);
    EXPECT_STREQ(n.model_name, "MODEL");
    // The fixture stored the byte 0xFE. Read as a signed 8-bit number it is 254 - 256 = -2, so the
    // member must be signed.
    EXPECT_EQ(n.offset_day, -2);
    EXPECT_EQ(n.holiday_shift, HOLIDAY_SHIFT_BEFORE_SHIFT);
    EXPECT_EQ(n.holiday_count, 2);
    EXPECT_STREQ(n.holiday_name[1], "second");
    EXPECT_EQ(n.valid_period_flag, 1);
    EXPECT_EQ(n.valid_start_year.get(), 2024);
    EXPECT_EQ(n.valid_end_year.get(), 2025);
    EXPECT_EQ(n.valid_end_day, 31);
    EXPECT_EQ(n.invalid_end_year.get(), 1999);
    EXPECT_EQ(n.jobnet_attr, JOBNET_ATTR_PRYN);
    EXPECT_STREQ(n.Velq_default_hostname, "host-a");
    EXPECT_EQ(n.grp_flag.get(), grp_flag_bits::grp_define);
    // The literal value is checked beside the named constant, because a constant and a member that
    // were both wrong in the same way would still agree. The first listed flag is the most
    // significant bit of the word.
    EXPECT_EQ(n.grp_flag.get(), 0x80000000u);
    EXPECT_EQ(n.tasknet_op.get(), tasknet_op_bits::cope);
    EXPECT_EQ(n.save_flag.get(), save_flag_bits::net_change);
    // Two flags share this word, number 0 and number 16. The third check, on a flag that was not
    // set, catches a test function that answers true for any word that is not zero.
    EXPECT_TRUE(n.attrib_flag.test(attrib_flag_bits::execute));
    EXPECT_TRUE(n.attrib_flag.test(attrib_flag_bits::carry_attr));
    EXPECT_FALSE(n.attrib_flag.test(attrib_flag_bits::msg_start));
    EXPECT_STREQ(n.grp_name, "G1");
    EXPECT_EQ(n.tasknet_pgid.get(), 4242);
    EXPECT_EQ(n.nonrecovery_task_num.get(), 1);
    EXPECT_EQ(n.msg_num.get(), 2);
    EXPECT_STREQ(n.msg_data_id[1], "MSG2");
    EXPECT_EQ(n.accept_c[1], 77);
    // Entries are numbered from the high bit of each byte: byte 1 holds entries 8 to 15, and its
    // bit 0x40 is the second from the top, so entry 9 is set and entry 8 is not.
    EXPECT_TRUE(occured_flg_test(n, 9));
    EXPECT_FALSE(occured_flg_test(n, 8));
    EXPECT_EQ(n.starting_c, 3);
    EXPECT_EQ(n.msg_flag.get(), msg_flag_bits::msg_and);
    EXPECT_TRUE(n.exempt_word.test(exempt_word_bits::exempt_flag));
    EXPECT_TRUE(n.carry_word.test(carry_word_bits::carry_mark_off));
    EXPECT_EQ(n.carry_mark, 1);

    // Must stop the test on a wrong count, since the lines below follow both the first job and its
    // successor.
    ASSERT_EQ(jobs_of(list), 2);
    const tast_rec& j = *n.task;
    EXPECT_EQ(j.rec_size.get(), 1000u);
    EXPECT_STREQ(j.task_command, "CHILD1");
    EXPECT_STREQ(j.Velq_id, "jobname");
    EXPECT_EQ(j.task_number.get(), 3);
    EXPECT_EQ(j.task_status.get(), 3u);
    EXPECT_EQ(j.previous_task_number.get(), 2u);
    EXPECT_EQ(j.previous_task_num[1], 2);
    EXPECT_EQ(j.normal_limit, 8);
    EXPECT_EQ(j.job_flag.get(), job_flag_bits::recovery);
    EXPECT_EQ(j.oper_flag.get(), oper_flag_bits::enable);
    EXPECT_TRUE(j.jes_flag.test(jes_flag_bits::exclusive_flag));
    EXPECT_EQ(j.icon.get(), 23);
    EXPECT_EQ(j.time_limit.get(), -1);
    EXPECT_STREQ(n.task->next->ryn_workunitname, "unit");
    EXPECT_EQ(n.next, nullptr);

    // Every byte, interpreted or not, goes back as it came.
    orva_test::write_file(path, std::string(20000, 'x'));
    // The file was just filled with 20000 bytes of 'x', while the list needs 6000. The comparison
    // below therefore holds only when the writer replaces every byte and also cuts off the rest.
    // The writer returns the list it was given on success, and the caller still owns it and
    // disposes of it.
    ASSERT_EQ(set_net_info(list, db.c_str(), "P1", -1), list);
    EXPECT_EQ(orva_test::read_file(path), image);
    tasn_rec_dispose(list);
}

// Net A with 3 jobs, net B with none: offsets 0 and 7000.
std::string two_nets() {
    auto a = fixture::net_record("A", 1, 3);
    auto b = fixture::net_record("B", 2, 0);
    return cat({a, fixture::job_record(1), fixture::job_record(2), fixture::job_record(3), b});
}

// Pins what the readers share and where they part: the same job nets in the same order from the
// three that read the whole file, but jobs for all nets, for none, or for the named one. task_num
// comes from the record in each case and does not tell whether jobs were loaded.
TEST_F(TasnRead, ReadersAgreeOnJobNetsAndDifferOnJobs) {
    orva_test::write_file(path, two_nets());

    tasn_rec* l2 = get_net_info2(db.c_str(), "P1", -1);
    ASSERT_EQ(nets_of(l2), 2);
    EXPECT_STREQ(l2->tasknet_name, "A");
    EXPECT_EQ(l2->task_num.get(), 3);
    EXPECT_EQ(l2->task, nullptr);
    EXPECT_STREQ(l2->next->tasknet_name, "B");
    EXPECT_EQ(l2->next->task_num.get(), 0);
    tasn_rec_dispose(l2);

    tasn_rec* l1 = get_net_info(db.c_str(), "P1", -1);
    ASSERT_EQ(nets_of(l1), 2);
    EXPECT_EQ(jobs_of(l1), 3);
    EXPECT_EQ(l1->task->next->next->task_number.get(), 3);
    EXPECT_EQ(jobs_of(l1->next), 0);
    tasn_rec_dispose(l1);

    // The impossible address 1 shows whether the reader really stores a result. A null start value
    // would look the same as one left untouched.
    tasn_rec* target = reinterpret_cast<tasn_rec*>(1);
    tasn_rec* lt = get_net_info_target(db.c_str(), "P1", -1, "A", &target);
    ASSERT_EQ(nets_of(lt), 2);
    // The target points into the returned list and is no copy, so it goes away with the list and
    // must not be disposed of separately.
    EXPECT_EQ(target, lt);
    EXPECT_EQ(jobs_of(lt), 3);
    EXPECT_EQ(jobs_of(lt->next), 0);
    tasn_rec_dispose(lt);

    // Asking for the second job net shows that the jobs follow the name and not the position: A,
    // although it comes first and announces 3 jobs, now has none linked.
    lt = get_net_info_target(db.c_str(), "P1", -1, "B", &target);
    ASSERT_EQ(nets_of(lt), 2);
    EXPECT_EQ(target, lt->next);
    EXPECT_EQ(jobs_of(lt), 0);
    tasn_rec_dispose(lt);

    // The process-wide file, read from where it stands.
    ASSERT_EQ(tasn_rec_file_open(db.c_str(), "P1", "v"), 1);
    // 4000 bytes for A, 3 x 1000 for its jobs and 4000 for B make 11000.
    EXPECT_EQ(tasn_rec_file_size(), 11000);
    // Unlike the readers that take a directory and a user, tasn_rec_get does not go back to the
    // start. From offset 7000 it finds B alone, so whoever uses it must care for the position.
    ASSERT_EQ(lseek(tasn_rec_file->fd, 7000, SEEK_SET), 7000);
    tasn_rec* lg = tasn_rec_get();
    ASSERT_EQ(nets_of(lg), 1);
    EXPECT_STREQ(lg->tasknet_name, "B");
    tasn_rec_dispose(lg);
    tasn_rec_file_close();
    EXPECT_EQ(tasn_rec_file, nullptr);
}

TEST_F(TasnRead, CallersDescriptorIsRewoundAndLeftOpen) {
    orva_test::write_file(path, two_nets());
    const int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Offset 5000 is the start of A's second job. A reader that went on from there would meet a
    // job where a job net belongs, so a count of two proves the rewind.
    ASSERT_EQ(lseek(fd, 5000, SEEK_SET), 5000);
    tasn_rec* l = get_net_info(nullptr, nullptr, fd);  // names are not needed with a descriptor
    EXPECT_EQ(nets_of(l), 2);
    tasn_rec_dispose(l);
    // F_GETFD returns the descriptor flags, which are 0 because open was called without O_CLOEXEC.
    // On a closed descriptor it would return -1.
    EXPECT_EQ(fcntl(fd, F_GETFD), 0);  // still open
    close(fd);
}

// A null list alone does not mean failure: an empty file gives null too and leaves the error code
// as it was. A caller that wants to tell the two apart has to clear the code before the call,
// which is why a recognisable code is set here first.
TEST_F(TasnRead, EmptyFileYieldsNoListAndKeepsTheErrorCode) {
    orva_test::write_file(path, "");
    cmd_error_set(CEA_BADDATA);
    EXPECT_EQ(get_net_info2(db.c_str(), "P1", -1), nullptr);
    EXPECT_EQ(get_net_info(db.c_str(), "P1", -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADDATA);
}

// A name that is not in the file, or a null name, gives no list at all, even though both job nets
// could be read. The target is set to null, and the earlier error code stays in place, so the code
// cannot explain this outcome.
TEST_F(TasnRead, TargetNotInFileFailsWithoutAnErrorCode) {
    orva_test::write_file(path, two_nets());
    cmd_error_set(CEA_BADDATA);
    tasn_rec* target = reinterpret_cast<tasn_rec*>(1);
    EXPECT_EQ(get_net_info_target(db.c_str(), "P1", -1, "C", &target), nullptr);
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(get_net_info_target(db.c_str(), "P1", -1, nullptr, &target), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADDATA);
}

// Selects a reader in the table of broken files, because the readers have different parameters and
// cannot be stored there as one function type.
enum reader_kind { R_INFO, R_INFO2, R_TARGET, R_GET };

// Gives the readers one common call. The list belongs to the caller. R_GET also leaves the
// process-wide file open, so the caller has to close it after each run; a failed open is reported
// as null just like a failed read. The target search asks for A, the first job net of the files
// used with it.
tasn_rec* run_reader(reader_kind k, const std::string& db) {
    tasn_rec* target = nullptr;
    switch (k) {
        case R_INFO: return get_net_info(db.c_str(), "P1", -1);
        case R_INFO2: return get_net_info2(db.c_str(), "P1", -1);
        case R_TARGET: return get_net_info_target(db.c_str(), "P1", -1, "A", &target);
        case R_GET:
            if (!tasn_rec_file_open(db.c_str(), "P1", "v")) return nullptr;
            return tasn_rec_get();
    }
    return nullptr;
}

// One broken file, the reader to try on it and the outcome. The dump member is compared both ways:
// false means that the text must be absent, not that it is ignored.
struct broken_case {
    const char* what;
    std::function<std::string()> bytes;
    reader_kind reader;
    int code;
    bool dump;  // "Database file is broken." expected
};

// Five jobs make 5000 bytes, more than the 4000 of a job net record. The reader thus gets a full
// record and has to reject it by its tag, not because the file is too short.
std::string tsk_first() {
    return cat({fixture::job_record(1), fixture::job_record(2), fixture::job_record(3),
                fixture::job_record(4), fixture::job_record(5)});
}
// Differs from a valid record in the last letter of the tag alone, so nothing but the tag check
// can reject it.
std::string bad_tag() {
    auto n = fixture::net_record("A", 1, 0);
    n.text(net_off::tag, 4, "NEX");
    return n.str();
}
// The first 3000 of 4000 bytes: tag, name and count are all intact, and the length is the sole
// defect.
std::string short_record() { return fixture::net_record("A", 1, 0).str().substr(0, 3000); }
// After the two announced jobs the reader expects a job net but finds 1000 bytes of a third job.
// That is less than the 4000 of a record, so get_net_info2 fails on the length and writes no
// broken-file dump.
std::string too_many_jobs() {
    return cat({fixture::net_record("A", 1, 2), fixture::job_record(1), fixture::job_record(2),
                fixture::job_record(3)});
}
// The added job net leaves 1000 + 4000 = 5000 bytes behind the announced jobs. Now a full record
// can be read there, its tag is that of a job, and get_net_info2 does write the dump that the
// shorter file does not cause.
std::string too_many_jobs_then_net() {
    return too_many_jobs() + fixture::net_record("B", 2, 0).str();
}
// One job is announced and 500 of its 1000 bytes are there. Readers that load the jobs fail on it,
// while get_net_info2 accepts it, as a separate test below shows.
std::string ends_inside_job() {
    return fixture::net_record("A", 1, 1).str() + fixture::job_record(1).str().substr(0, 500);
}
// A count of -1 taken as a distance would move the read position backwards. The valid second job
// net makes sure that the count is what the reader rejects.
std::string negative_task_num() {
    return cat({fixture::net_record("A", 1, -1), fixture::net_record("B", 2, 0)});
}
// By the time the second record is found broken the first one has been read. The reader still has
// to return null and not the part of the list it already had.
std::string second_net_broken() { return cat({fixture::net_record("A", 1, 0)}) + bad_tag(); }

TEST_F(TasnRead, BrokenFilesFailWithTheirCodeAndStayUnchanged) {
    const std::vector<broken_case> cases = {
        {"TSK first, info", tsk_first, R_INFO, CEA_FILEBRK, false},
        {"TSK first, info2", tsk_first, R_INFO2, CEA_FILEBRK, true},
        {"TSK first, get", tsk_first, R_GET, CEA_FILEBRK, false},
        {"unknown tag, info", bad_tag, R_INFO, CEA_FILEBRK, false},
        {"unknown tag, info2", bad_tag, R_INFO2, CEA_FILEBRK, true},
        {"broken second record, info2", second_net_broken, R_INFO2, CEA_FILEBRK, true},
        {"broken second record, info", second_net_broken, R_INFO, CEA_FILEBRK, false},
        {"short record, info", short_record, R_INFO, CEA_FILEBRK, false},
        {"short record, info2", short_record, R_INFO2, CEA_FILEBRK, false},
        {"short record, target", short_record, R_TARGET, CEA_FILEBRK, false},
        {"2 jobs announced, 3 present, info", too_many_jobs, R_INFO, CEA_FILEBRK, false},
        {"2 jobs announced, 3 present, info2", too_many_jobs, R_INFO2, CEA_FILEBRK, false},
        {"3 jobs then a net, info2", too_many_jobs_then_net, R_INFO2, CEA_FILEBRK, true},
        {"3 jobs then a net, target", too_many_jobs_then_net, R_TARGET, CEA_FILEBRK, false},
        {"file ends inside a job, info", ends_inside_job, R_INFO, CEA_FILEBRK, false},
        {"file ends inside a job, target", ends_inside_job, R_TARGET, CEA_FILEBRK, false},
        {"file ends inside a job, get", ends_inside_job, R_GET, CEA_FILEBRK, false},
        {"negative task_num, info2", negative_task_num, R_INFO2, CEA_FILEBRK, false},
        {"negative task_num, info", negative_task_num, R_INFO, CEA_FILEBRK, false},
        {"negative task_num, target", negative_task_num, R_TARGET, CEA_FILEBRK, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string image = c.bytes();
        orva_test::write_file(path, image);
        // The log grows over all cases, so its state is taken again for each one. Otherwise the
        // dump of an earlier case would satisfy the search below.
        const std::string before = dumps();
        cmd_error_init();
        tasn_rec* l = run_reader(c.reader, db);
        EXPECT_EQ(l, nullptr);
        // Null is the expected argument here, so the call has to accept it. It frees something
        // only when the check above has failed.
        tasn_rec_dispose(l);
        tasn_rec_file_close();
        EXPECT_EQ(cmd_error_get(), c.code);
        EXPECT_EQ(orva_test::read_file(path), image);
        const std::string added = dumps().substr(before.size());
        EXPECT_EQ(added.find("Database file is broken.") != std::string::npos, c.dump) << added;
    }
}

// The deletion's check pass reads the job net records without a list, and
// of each record only the bytes its checks look at: on every file it must
// succeed or fail as get_net_info2 does, with the same code and dumps, and
// see the same job nets in the same order, each with exactly its first head
// bytes (the rest zero); a visitor that stops early still gets the verdict
// on the whole file.
TEST_F(TasnRead, VisitingAgreesWithInfo2OnEveryFile) {
    // The cuts are chosen around the head sizes below. A file of 729 bytes holds a complete
    // 728-byte head plus one byte, and a third job net of 3999 bytes lacks just its last one.
    // Visitors that look at the head alone must still see that these records are incomplete.
    const std::vector<std::pair<const char*, std::function<std::string()>>> files = {
        {"two nets", two_nets},
        {"empty", [] { return std::string(); }},
        {"file ends inside jobs", ends_inside_job},
        {"TSK first", tsk_first},
        {"unknown tag", bad_tag},
        {"broken second record", second_net_broken},
        {"short record", short_record},
        {"cut inside the head", [] { return short_record().substr(0, 500); }},
        {"cut just after a head", [] { return short_record().substr(0, 729); }},
        {"second net cut after its head",
         [] { return two_nets() + fixture::net_record("C", 3, 0).str().substr(0, 3999); }},
        {"3 jobs then a net", too_many_jobs_then_net},
        {"negative task_num", negative_task_num},
    };
    // Head 0: visit_net_info2; otherwise visit_net_heads with that head.
    for (const auto& [what, bytes] : files) {
        // Head sizes run from the smallest accepted to the whole record. With 728 the head ends
        // exactly where the 16-byte run at 712 ends; with 2389 it also covers the run at 2188.
        for (const auto& [head, stop_at_first] :
             std::vector<std::pair<std::size_t, bool>>{{0, false},
                                                       {0, true},
                                                       {TASN_HEAD_MIN, false},
                                                       {728, false},
                                                       {728, true},
                                                       {2389, false},
                                                       {TASN_REC_SIZE, false}}) {
            SCOPED_TRACE(std::string(what) + ", head " + std::to_string(head) +
                         (stop_at_first ? ", visitor stops" : ""));
            const std::string image = bytes();
            orva_test::write_file(path, image);
            std::string before = dumps();
            cmd_error_init();
            tasn_rec* list = get_net_info2(db.c_str(), "P1", -1);
            // Code and dumps are kept right after the reference run, because the run of the
            // visitor clears the code and adds to the same log.
            const int list_code = cmd_error_get();
            const std::string list_dumps = dumps_since(before);
            // Each record as get_net_info2 holds it, cut to the head.
            std::vector<std::string> listed;
            // Head 0 stands for visit_net_info2, which delivers the full record, so nothing is cut
            // from the reference.
            const std::size_t keep = head == 0 ? TASN_REC_SIZE : head;
            for (const tasn_rec* n = list; n != nullptr; n = n->next) {
                // The conversion to the base tasn_image limits the copy to the bytes of the
                // record. The list pointers of tasn_rec lie outside it; their addresses would
                // differ between two runs.
                std::string image(reinterpret_cast<const char*>(static_cast<const tasn_image*>(n)),
                                  TASN_REC_SIZE);
                std::fill(image.begin() + static_cast<std::ptrdiff_t>(keep), image.end(), '\0');
                listed.push_back(image);
                // A visitor that stops has seen one record, so the reference ends after one as
                // well.
                if (stop_at_first) break;
            }
            tasn_rec_dispose(list);

            before = dumps();
            cmd_error_init();
            std::vector<std::string> visited;
            // The record is copied during the call and stored before the answer is given, so a
            // visitor that stops still has its first record. The bytes behind the head are copied
            // too, which lets the comparison prove that they are zero.
            const auto visit = [&](const tasn_rec& n) {
                EXPECT_EQ(n.task, nullptr);
                visited.emplace_back(
                    reinterpret_cast<const char*>(static_cast<const tasn_image*>(&n)),
                    TASN_REC_SIZE);
                return !stop_at_first;
            };
            const bool ok = head == 0 ? visit_net_info2(db.c_str(), "P1", -1, visit)
                                      : visit_net_heads(db.c_str(), "P1", -1, head, visit);
            EXPECT_EQ(ok, list != nullptr);
            EXPECT_EQ(cmd_error_get(), list_code);
            EXPECT_EQ(dumps_since(before), list_dumps);
            // Compared on success alone: with a broken second record the visitor may already have
            // been given the first, while the reference list is empty.
            if (ok) {
                EXPECT_TRUE(visited == listed);
            }
            EXPECT_EQ(orva_test::read_file(path), image);
            if (head == 0) continue;

            // Through a held descriptor, read or copied out of a view of the
            // file (none for the empty file), whole heads or only some runs
            // of them: the same results and dumps each way, and the same
            // records, the runs alone (and the tag to task_num) with the
            // rest zero.
            db_runs fields;
            // Each call names an offset and a length, giving the bytes 12 to 23, 712 to 727 and
            // 2188 to 2191. The same pairs stand again in the expected records below and have to
            // change together with these.
            fields.add(12, 12);
            fields.add(712, 16);
            fields.add(2188, 4);
            const int fd = JOBSCH_dbfile_open(path.c_str(), nullptr, 2);
            ASSERT_GE(fd, 0);
            for (const bool some : {false, true}) {
                std::vector<std::string> runs[2];
                std::string run_dumps[2];
                int codes[2] = {};
                bool oks[2] = {};
                for (const int viewed : {0, 1}) {
                    SCOPED_TRACE(std::string(viewed ? "viewed" : "read") +
                                 (some ? ", some runs" : ", whole head"));
                    orva_file_view view;
                    // Mapping must succeed for every file that has bytes and fail for the empty
                    // one. In the pass that reads, map is not called at all, and the visitor gets
                    // a view without a mapping, which it has to treat as a plain read.
                    EXPECT_EQ(viewed == 1 && view.map(fd), viewed == 1 && !image.empty());
                    // Both ways share one descriptor, so each starts from the same position
                    // whatever the pass before left behind.
                    ASSERT_GE(JOBSCH_dbfile_lseek(fd, 0, SEEK_SET), 0);
                    // The visitor appends to this vector by reference. Without clearing it, the
                    // records of the previous pass would be counted again.
                    visited.clear();
                    before = dumps();
                    cmd_error_init();
                    oks[viewed] = visit_net_heads(db.c_str(), "P1", fd, head, visit, &view,
                                                  some ? &fields : nullptr);
                    codes[viewed] = cmd_error_get();
                    run_dumps[viewed] = dumps_since(before);
                    runs[viewed] = visited;
                }
                EXPECT_EQ(oks[1], oks[0]);
                EXPECT_EQ(oks[0], ok);
                EXPECT_EQ(codes[1], codes[0]);
                EXPECT_EQ(codes[0], list_code);
                EXPECT_EQ(run_dumps[1], run_dumps[0]);
                EXPECT_TRUE(runs[1] == runs[0]);
                if (!oks[0]) continue;
                std::vector<std::string> expected = listed;
                if (some) {
                    for (std::string& rec : expected) {
                        // Builds the record a visitor with field runs should deliver: zeros, then
                        // the part up to task_num, then each run as far as the head reaches. With
                        // head 728 the run at 712 keeps min(16, 728 - 712) = 16 bytes and the one
                        // at 2188 is left out.
                        std::string only(TASN_REC_SIZE, '\0');
                        for (const auto& [at, n] : std::vector<std::pair<std::size_t, std::size_t>>{
                                 {0, TASN_HEAD_MIN}, {12, 12}, {712, 16}, {2188, 4}})
                            if (at < head)
                                only.replace(at, std::min(n, head - at), rec, at,
                                             std::min(n, head - at));
                        rec = only;
                    }
                }
                EXPECT_TRUE(runs[0] == expected);
            }
            JOBSCH_dbfile_close(fd);
            EXPECT_EQ(orva_test::read_file(path), image);
        }
    }
}

// get_net_info2 moves over the jobs without reading them, so half a job at the end of the file
// goes unnoticed. The announced count of 1 is reported as it stands, although no complete job is
// there.
TEST_F(TasnRead, JobsSkippedByPositionLetInfo2ReadAFileEndingInsideJobs) {
    orva_test::write_file(path, ends_inside_job());
    tasn_rec* l = get_net_info2(db.c_str(), "P1", -1);
    ASSERT_EQ(nets_of(l), 1);
    EXPECT_EQ(l->task_num.get(), 1);
    tasn_rec_dispose(l);
}

TEST_F(TasnRead, OpeningStepFailures) {
    orva_test::write_file(path, two_nets());
    const std::string long_db = "/" + std::string(250, 'd');

    // A slash in the user name would turn the file name into a path through another directory, so
    // it is refused as a bad user, with the same code as a missing name.
    EXPECT_EQ(get_net_info2(db.c_str(), "a/b", -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADUSER);
    EXPECT_EQ(get_net_info(db.c_str(), nullptr, -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADUSER);
    EXPECT_EQ(get_net_info(nullptr, "P1", -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CES_GETENV);
    // One slash and 250 letters make a directory of 251 characters, refused as a bad argument
    // before any file is looked for.
    EXPECT_EQ(get_net_info2(long_db.c_str(), "P1", -1), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    // A missing file also gives null, but unlike an empty one it resets the code to CE_NOERROR.
    // The preset code makes this difference visible.
    cmd_error_set(CEA_BADDATA);
    EXPECT_EQ(get_net_info2(db.c_str(), "P2", -1), nullptr);  // no such file
    EXPECT_EQ(cmd_error_get(), CE_NOERROR);
    EXPECT_EQ(tasn_rec_file_open(db.c_str(), nullptr, "v"), 0);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);
    EXPECT_EQ(tasn_rec_get(), nullptr);
    EXPECT_EQ(cmd_error_get(), CEA_BADARG);

    // Static because the hook is a plain function pointer: a lambda with captures would not
    // convert to one, while a static variable can be used without capture.
    static int fd;
    fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Only the reader's descriptor fails: the dump writer keeps working.
    orva_sys.lseek = [](int d, off_t off, int whence) -> off_t {
        if (d != fd) return ::lseek(d, off, whence);
        errno = ESPIPE;
        return -1;
    };
    EXPECT_EQ(get_net_info2(db.c_str(), "P1", fd), nullptr);
    EXPECT_EQ(cmd_error_get(), CES_LSEEK);
    EXPECT_EQ(cmd_error_get_errno(), ESPIPE);
    orva_sys_reset();
    const std::string log = dumps();
    // The dump has to name the reader that failed and the descriptor it was given, so the text is
    // checked and not just the error code.
    EXPECT_NE(log.find("get_net_info2"), std::string::npos) << log;
    EXPECT_NE(log.find("fd=" + std::to_string(fd) + "\n seek(SEEK_SET) error."), std::string::npos)
        << log;

    // lseek works again at this point, so both readers get past the rewind and fail at their first
    // read. This hook refuses reads on any descriptor.
    orva_sys.read = [](int, void*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    EXPECT_EQ(get_net_info(db.c_str(), "P1", fd), nullptr);
    EXPECT_EQ(cmd_error_get(), CES_READ);
    EXPECT_EQ(get_net_info2(db.c_str(), "P1", fd), nullptr);
    EXPECT_EQ(cmd_error_get(), CES_READ);
    close(fd);
}

// Jobs that reach beyond what one read brings in are skipped by a relative
// seek; a failing one is dumped with its own text and stops the read.
TEST_F(TasnRead, FailedSkipOfJobsIsReported) {
    // The 1100 jobs take 1,100,000 bytes, which puts B at offset 1,104,000. Reading it correctly
    // depends on the skip landing exactly there.
    std::string image = fixture::net_record("A", 1, 1100).str();
    for (int j = 1; j <= 1100; ++j) image += fixture::job_record(j).str();
    image += fixture::net_record("B", 2, 0).str();
    orva_test::write_file(path, image);
    static int fd;
    fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A run without a hook comes first. It shows that the file is valid and that B is found behind
    // the jobs, so the failure below can come from the hook alone.
    tasn_rec* l = get_net_info2(db.c_str(), "P1", fd);
    ASSERT_EQ(nets_of(l), 2);
    EXPECT_STREQ(l->next->tasknet_name, "B");
    tasn_rec_dispose(l);

    // Failing just SEEK_CUR on this descriptor lets the rewind with SEEK_SET succeed, so the
    // reader gets as far as the skip.
    orva_sys.lseek = [](int d, off_t off, int whence) -> off_t {
        if (d == fd && whence == SEEK_CUR) {
            errno = EINVAL;
            return -1;
        }
        return ::lseek(d, off, whence);
    };
    EXPECT_EQ(get_net_info2(db.c_str(), "P1", fd), nullptr);
    EXPECT_EQ(cmd_error_get(), CES_LSEEK);
    orva_sys_reset();
    close(fd);
    EXPECT_NE(dumps().find("seek(SEEK_CUR) error."), std::string::npos);
}

// A file of several megabytes, so that records straddle the blocks the
// readers fetch and some job lists are long enough to be skipped by a seek:
// every reader sees each record exactly once, in order, and a file broken
// far from its start is still found broken.
TEST_F(TasnRead, LargeFilesReadAlikeAcrossBlockBoundaries) {
    // The counts repeat every five job nets with 46 jobs per round. 200 nets make 40 rounds, so
    // the file has 200 x 4000 + 1840 x 1000 = 2,640,000 bytes, above the 2,097,152 demanded below.
    constexpr int job_counts[] = {0, 1, 3, 40, 2};
    constexpr int nets = 200;
    std::string image;
    // Remembers where each job net starts, because the varying job counts leave no simple formula
    // for it. The damaged copies below need these positions.
    std::vector<std::size_t> offsets;
    for (int i = 0; i < nets; ++i) {
        const int jobs = job_counts[i % 5];
        offsets.push_back(image.size());
        image += fixture::net_record("N" + std::to_string(i), i + 1, jobs).str();
        // Job numbers start at a base that changes with a period of 7 against 5 for the counts, so
        // neighbouring nets with jobs have different numbers. At most 40 jobs stay below the step
        // of 100, and a job linked to the wrong net shows up.
        for (int j = 1; j <= jobs; ++j) image += fixture::job_record(100 * (i % 7) + j).str();
    }
    ASSERT_GT(image.size(), 2u << 20);
    orva_test::write_file(path, image);

    // Follows the list with the index that built the file, so a record lost, doubled or out of
    // order breaks the name at its place. The count at the end catches a list that is correct but
    // too short. Without jobs, task_num must still be the announced number.
    auto check_nets = [&](const tasn_rec* l, bool with_jobs) {
        int i = 0;
        for (; l != nullptr; l = l->next, ++i) {
            SCOPED_TRACE(i);
            const int jobs = job_counts[i % 5];
            EXPECT_EQ(std::string(l->tasknet_name), "N" + std::to_string(i));
            EXPECT_EQ(l->tasknet_number.get(), i + 1);
            EXPECT_EQ(l->task_num.get(), jobs);
            EXPECT_EQ(jobs_of(l), with_jobs ? jobs : 0);
            int j = 1;
            for (const tast_rec* t = l->task; t != nullptr; t = t->next, ++j)
                EXPECT_EQ(t->task_number.get(), 100 * (i % 7) + j);
        }
        EXPECT_EQ(i, nets);
    };
    tasn_rec* all = get_net_info(db.c_str(), "P1", -1);
    check_nets(all, true);
    tasn_rec* heads = get_net_info2(db.c_str(), "P1", -1);
    check_nets(heads, false);
    tasn_rec_dispose(heads);
    tasn_rec* target = nullptr;
    // Index 183 gives 183 % 5 = 3, hence 40 jobs, the longest list used, and 183 % 7 = 1, so its
    // first job has number 101.
    tasn_rec* lt = get_net_info_target(db.c_str(), "P1", -1, "N183", &target);
    ASSERT_EQ(nets_of(lt), nets);
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(target->tasknet_name, "N183");
    EXPECT_EQ(jobs_of(target), 40);
    EXPECT_EQ(target->task->task_number.get(), 100 * (183 % 7) + 1);
    tasn_rec_dispose(lt);
    // Written back, the list gives the same bytes.
    ASSERT_EQ(set_net_info(all, db.c_str(), "P1", -1), all);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both images, several megabytes,
    // when they differ.
    EXPECT_TRUE(orva_test::read_file(path) == image);
    tasn_rec_dispose(all);

    // Broken far from the start: a wrong tag on a job net record, and the
    // file cut inside its last job net record.
    std::string bad_tag = image;
    // The explicit length 4 keeps the zero byte of the tag. Built from the literal alone the
    // string would have 3 bytes, and everything behind it would move up by one.
    bad_tag.replace(offsets[150], 4, std::string("XYZ\0", 4));
    // The last job net keeps 3000 of its 4000 bytes, so everything before it is intact and the
    // defect appears at the very end of the file.
    std::string cut = image.substr(0, offsets[nets - 1] + 3000);
    const struct {
        const char* what;
        const std::string* bytes;
    } broken[] = {{"wrong tag", &bad_tag}, {"cut inside a record", &cut}};
    for (const auto& b : broken) {
        SCOPED_TRACE(b.what);
        orva_test::write_file(path, *b.bytes);
        cmd_error_init();
        EXPECT_EQ(get_net_info(db.c_str(), "P1", -1), nullptr);
        EXPECT_EQ(cmd_error_get(), CEA_FILEBRK);
        // Cleared between the two readers as well, so that the code left by the first cannot pass
        // for a result of the second.
        cmd_error_init();
        EXPECT_EQ(get_net_info2(db.c_str(), "P1", -1), nullptr);
        EXPECT_EQ(cmd_error_get(), CEA_FILEBRK);
    }
}

}  // namespace
