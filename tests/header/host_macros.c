/* A host whose build defines macros named like record fields: the header
 * still compiles, and the host's macros are there again after it. */
#include "varnholt.h"

#if !defined(DEBUG) || VERSION != 2
#error "the header lost the host's macros"
#endif

TYPE HostTypeAfterTheHeader(const SystemModuleInfo* s);

TYPE HostTypeAfterTheHeader(const SystemModuleInfo* s) {
  return (TYPE)(s != 0) + VERSION;
}
