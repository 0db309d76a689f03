// Argument analysis of orvaSchDelete.
#pragma once
#include "command/cmd_args.h"

// Fills *args from the command line. On any usage error it traces, prints
// message 10300 with the usage text on standard output and ends the process
// with status 1; it returns only when the line is valid.
void cmd_analysis(int argc, char** argv, cmd_args* args);

// True when every character is a decimal digit (the empty text counts).
bool is_digit_str(const char* text);
// True for exactly four digits MMDD naming a day that exists in some year
// (February always allows 29).
bool is_mmdd_str(const char* text);
