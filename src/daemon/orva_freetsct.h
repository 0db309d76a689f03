// Detaching the daemon control table.
#pragma once

struct TSCT;

// Detaches table (from GetTsct). A null table is accepted and gives 0.
// Returns 0, or -1 when the detach fails (with an error dump, source
// "orva_freetsct"). Callers do not act on the result: the process ends soon
// after and the system detaches then anyway.
int FreeTsct(TSCT* table);
