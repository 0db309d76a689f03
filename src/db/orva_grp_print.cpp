// Group file record layer: the dumps of groups and entries on standard
// output.
#include <cstdio>

#include "db/orva_grp_core.h"

using namespace grp_core;

namespace {

// ---- dump lines --------------------------------------------------------

// A value line: label (with its indentation and colon) padded to column 22.
void print_number(const char* label, long value) { std::printf("%-22s%ld\n", label, value); }

// The array reference lets N be deduced from the field itself, so the field's size travels with
// it. A plain char pointer would not compile here, which keeps text of unknown length out.
template <std::size_t N>
void print_text(const char* label, const char (&field)[N]) {
    const std::string_view s = db_text(field);
    // The view need not end in a zero, so its length goes in as the precision, which printf
    // requires to be an int. An empty field prints as [].
    std::printf("%-22s[%.*s]\n", label, static_cast<int>(s.size()), s.data());
}

void print_flag(const char* label, std::uint8_t byte, std::uint8_t bit) {
    // The masked value is reduced to 0 or 1: byte 6 with bit 4 gives 4 and prints 1. A mask of
    // several bits would print 1 as soon as one of them is set.
    std::printf("%-22s%d\n", label, (byte & bit) != 0 ? 1 : 0);
}

// The lead is printed as it stands, without padding, so callers pass it already 22 characters wide
// to line up with the other values.
void print_names(const char* lead, const char (&names)[GRP_PREV_NET_MAX][GRP_PREV_NAME_SIZE],
                 std::int32_t count) {
    std::fputs(lead, stdout);
    // The count comes from the record and may be out of range, so the loop runs on the bounded
    // one. The count line printed by print_entry still shows the raw value.
    const int n = bounded_count(count);
    for (int i = 0; i < n; ++i) {
        const std::string_view s = db_text(names[i]);
        std::printf("[%.*s] ", static_cast<int>(s.size()), s.data());
    }
    std::fputc('\n', stdout);
}

void print_entry(const grp_netinfo* e) {
    const grp_net_record& r = e->rec;
    std::puts("---------- NET ----------");
    print_text("   net_name:", r.net_name);
    print_number("   prev_net_count:", r.prev_net_count.get());
    print_names("   prev_net_name:     ", r.prev_net_name, r.prev_net_count.get());
    std::puts("   attrib_flag:");
    print_flag("     scheduling:", r.attrib_flag, NETG_ATTRIB_SCHEDULING);
    print_flag("     no_exec_mode:", r.attrib_flag, NETG_ATTRIB_NO_EXEC_MODE);
    print_flag("     exec_mode:", r.attrib_flag, NETG_ATTRIB_EXEC_MODE);
    std::puts("   oper_flag:");
    print_flag("     operation:", r.oper_flag, NETG_OPER_OPERATION);
    print_flag("     pause:", r.oper_flag, NETG_OPER_PAUSE);
    print_flag("     liberate:", r.oper_flag, NETG_OPER_LIBERATE);
    print_flag("     disable:", r.oper_flag, NETG_OPER_DISABLE);
    print_flag("     enable:", r.oper_flag, NETG_OPER_ENABLE);
    print_text("   execute_day:", r.execute_day);
    // This label fills all 22 columns by itself, so the value lines up without padding.
    std::printf("   sch_prev_net_count:%d\n", static_cast<int>(r.sch_prev_net_count.get()));
    print_names("   sch_prev_net_name: ", r.sch_prev_net_name, r.sch_prev_net_count.get());
}

// Prints the group record alone. The grp_net_count shown is the stored field, not a count of the
// chain, so a list from get_grp_records can show 5 here with no NET block after it.
void print_group(const grp_rec* g) {
    const grp_record& r = g->rec;
    std::puts("********** GROUP **********");
    print_number("  grp_id:", r.grp_id.get());
    print_text("  grp_name:", r.grp_name);
    print_text("  grp_comment:", r.grp_comment);
    print_text("  grp_plan_time:", r.grp_plan_time);
    print_text("  grp_start_time:", r.grp_start_time);
    print_text("  grp_end_time:", r.grp_end_time);
    print_number("  grp_elapse_time:", r.grp_elapse_time.get());
    print_number("  grp_status:", r.grp_status.get());
    print_number("  grp_prev_status:", r.grp_prev_status.get());
    print_number("  grp_code:", r.grp_code.get());
    print_number("  grp_net_count:", r.grp_net_count.get());
    print_number("  grp_sch_net_count:", r.grp_sch_net_count.get());
    std::puts("  attrib_flag:");
    print_flag("    scheduling:", r.attrib_flag, GRP_ATTRIB_SCHEDULING);
    print_flag("    poff_start:", r.attrib_flag, GRP_ATTRIB_POFF_START);
    std::puts("  oper_flag:");
    print_flag("    operation:", r.oper_flag, GRP_OPER_OPERATION);
    print_flag("    hold:", r.oper_flag, GRP_OPER_HOLD);
    print_flag("    release:", r.oper_flag, GRP_OPER_RELEASE);
    print_flag("    cancel:", r.oper_flag, GRP_OPER_CANCEL);
    print_flag("    start:", r.oper_flag, GRP_OPER_START);
    print_flag("    rerun:", r.oper_flag, GRP_OPER_RERUN);
    print_flag("    cope:", r.oper_flag, GRP_OPER_COPE);
    std::puts("  save_mode:");
    print_flag("    operation:", r.save_mode, GRP_SAVE_OPERATION);
    print_flag("    addition:", r.save_mode, GRP_SAVE_ADDITION);
    print_flag("    change:", r.save_mode, GRP_SAVE_CHANGE);
    print_flag("    delete:", r.save_mode, GRP_SAVE_DELETE);
}

// Moves the cursor's file back onto the record at `offset`, writes `size`
// bytes of `image` there and returns to where the position stood, so that a

}  // namespace

grp_rec* grp_rec_print(grp_rec* list) {
    return db_list::print(list, [](const grp_rec* g) {
        print_group(g);
        // The entries follow their own group's block, in chain order. A group with a null netinfo
        // prints just its record.
        for (const grp_netinfo* e = g->netinfo; e != nullptr; e = e->next) print_entry(e);
    });
}

// Sharing print_entry with grp_rec_print keeps the NET blocks of both dumps identical.
grp_netinfo* grp_netinfo_print(grp_netinfo* list) { return db_list::print(list, print_entry); }
