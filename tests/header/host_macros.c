/* SPDX-License-Identifier: MIT */
/* A host whose build defines macros named like record fields: the header
 * still compiles, and the host's macros are there again after it. */
#include "varnholt.h"

#if !defined(DEBUG) || VERSION != 2
#error "the header lost the host's macros"
#endif

TYPE HostTypeAfterTheHeader(const SystemModuleInfo* s);

/* The field named like the host's macro, where the macro is set aside. */
int HostReadsDebug(const SystemModuleInfo* s);

int HostReadsDebug(const SystemModuleInfo* s) {
  int debug;
#pragma push_macro("DEBUG")
#undef DEBUG
  debug = s->DEBUG;
#pragma pop_macro("DEBUG")
  return debug;
}

TYPE HostTypeAfterTheHeader(const SystemModuleInfo* s) {
#ifndef DEBUG
#error "pop_macro did not bring DEBUG back"
#endif
  return (TYPE)(s != 0) + VERSION;
}
