/* SPDX-License-Identifier: MIT */
/* The records' layout as the C compiler lays out include/varnholt.h: one
 * line per record ("ModuleChangeInfo 12") followed by one line per field
 * ("ModuleChangeInfo.REDAYINSTALL 8 4"), in declaration order. Each
 * language's binding is held to this table field by field.
 *
 * The records have no padding, so the fields listed here must tile their
 * record from offset 0 to its size; a field left out of a list below breaks
 * that and fails the program instead of shortening the table. */
#include <stdio.h>

#include "varnholt.h"

typedef struct Field {
  const char* name;
  size_t offset;
  size_t size;
} Field;

#define FIELD(record, field) \
  { #field, offsetof(record, field), sizeof(((record*)0)->field) }

static const Field kInvariable[] = {
    FIELD(ModuleInvariableInfo, GROUP),
    FIELD(ModuleInvariableInfo, NAME),
    FIELD(ModuleInvariableInfo, ID),
    FIELD(ModuleInvariableInfo, HARDID),
    FIELD(ModuleInvariableInfo, DESCRIPTION),
    FIELD(ModuleInvariableInfo, EXEPATH),
    FIELD(ModuleInvariableInfo, PACKETNAME),
    FIELD(ModuleInvariableInfo, PACKETPATH),
    FIELD(ModuleInvariableInfo, TYPE),
    FIELD(ModuleInvariableInfo, TIMEOUT),
    FIELD(ModuleInvariableInfo, FIRST_TIMEOUT),
    FIELD(ModuleInvariableInfo, RESULTVALUE),
    FIELD(ModuleInvariableInfo, LOGFILE),
    FIELD(ModuleInvariableInfo, VERSION),
    FIELD(ModuleInvariableInfo, COMMANDLINE),
    FIELD(ModuleInvariableInfo, SELECTPATH),
};

static const Field kChange[] = {
    FIELD(ModuleChangeInfo, REBOOT_COUNT),
    FIELD(ModuleChangeInfo, FIRST_REBOOT_COUNT),
    FIELD(ModuleChangeInfo, REDAYINSTALL),
};

static const Field kSystem[] = {
    FIELD(SystemModuleInfo, INDEX),         FIELD(SystemModuleInfo, COUNT),
    FIELD(SystemModuleInfo, LOG_FILE),      FIELD(SystemModuleInfo, HOTKEY),
    FIELD(SystemModuleInfo, DEBUG),         FIELD(SystemModuleInfo, LANGUAGEID),
    FIELD(SystemModuleInfo, RUN_BEGINTEST), FIELD(SystemModuleInfo, RUN_ENDTEST),
    FIELD(SystemModuleInfo, INSTALLSTATUS),
};

static int PrintRecord(FILE* out, const char* record, size_t size, const Field* fields,
                       size_t count) {
  size_t end = 0;
  size_t i;
  fprintf(out, "%s %u\n", record, (unsigned)size);
  for (i = 0; i < count; ++i) {
    if (fields[i].offset != end) {
      fprintf(stderr, "layout: %s.%s starts at %u, after a field ending at %u\n", record,
              fields[i].name, (unsigned)fields[i].offset, (unsigned)end);
      return 0;
    }
    fprintf(out, "%s.%s %u %u\n", record, fields[i].name, (unsigned)fields[i].offset,
            (unsigned)fields[i].size);
    end = fields[i].offset + fields[i].size;
  }
  if (end != size) {
    fprintf(stderr, "layout: the fields of %s end at %u, short of its size %u\n", record,
            (unsigned)end, (unsigned)size);
    return 0;
  }
  return 1;
}

#define RECORD(out, record, fields) \
  PrintRecord(out, #record, sizeof(record), fields, sizeof(fields) / sizeof(fields[0]))

int main(int argc, char** argv) {
  FILE* out;
  int ok;
  if (argc != 2) {
    fprintf(stderr, "usage: layout TABLE\n");
    return 2;
  }
  out = fopen(argv[1], "w");
  if (out == NULL) {
    perror(argv[1]);
    return 1;
  }
  ok = RECORD(out, ModuleInvariableInfo, kInvariable) && RECORD(out, ModuleChangeInfo, kChange) &&
       RECORD(out, SystemModuleInfo, kSystem);
  if (fclose(out) != 0) {
    perror(argv[1]);
    ok = 0;
  }
  if (!ok) remove(argv[1]);
  return ok ? 0 : 1;
}
