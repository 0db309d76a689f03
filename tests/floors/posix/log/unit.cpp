// A portable log unit that includes a POSIX header: the floors check fails.
#include <unistd.h>
