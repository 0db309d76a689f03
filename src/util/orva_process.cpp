/*
 * Defines the process-wide values with the defaults they hold until assigned.
 */
#include "util/orva_process.h"

int access_group_id = -1;
int offsettime = 0;
int global_system_num = 0;
