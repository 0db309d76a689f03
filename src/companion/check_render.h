// Text and JSON forms of the companion's reports. Both are made from the same
// records and the same word tables, so they always tell the same facts; the
// JSON form adds the rule and step as stable keywords for scripts.
#pragma once
#include <string>

#include "companion/check_facts.h"

std::string render_text(const check_report& r);
std::string render_json(const check_report& r, int exit_status);
std::string render_last_run_text(const last_run_report& r);
std::string render_last_run_json(const last_run_report& r, int exit_status);

// The words of one blocker ("executing or warning", "carried over with
// -mod 1: the plan time is set (...)").
std::string blocker_words(const blocker& b);
// What a run of the command would do with the project, and what the
// administrator can do.
std::string outcome_words(const project_facts& p, int deltime);
std::string advice_words(const project_facts& p);
// The driver's state in words.
std::string state_words(int state);
