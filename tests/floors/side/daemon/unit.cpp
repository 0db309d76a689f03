// A daemon unit that includes its neighbour floor: the floors check fails.
#include "access/orva_access_check.h"
