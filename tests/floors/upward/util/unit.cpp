// A util unit that reaches up into the log floor: the floors check fails.
#include "log/ORVA_trace.h"
