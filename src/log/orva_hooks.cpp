/*
 * Hands both functions down uncalled; nothing is logged or looked up here itself.
 */
#include "log/orva_hooks.h"

#include "config/orva_env.h"
#include "log/ORVA_detail_errlog.h"
#include "util/orva_dump.h"
#include "util/orva_strtype.h"

void orva_install_hooks() {
    orva_dump_install(detail_errlog);
    orva_strtype_set_codeset_source(jobsch_locale_current);
}
