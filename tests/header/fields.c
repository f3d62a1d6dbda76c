/* SPDX-License-Identifier: MIT */
/* A host's view of the header: every field by its key's name, compiled as
 * every C and C++ standard a host may use. */
#include "varnholt.h"

int UseEveryField(ModuleInvariableInfo* m, ModuleChangeInfo* c, SystemModuleInfo* s);

int UseEveryField(ModuleInvariableInfo* m, ModuleChangeInfo* c, SystemModuleInfo* s) {
  const char* texts[20];
  int sum = 0;
  int i;
  texts[0] = m->GROUP;
  texts[1] = m->NAME;
  texts[2] = m->HARDID;
  texts[3] = m->DESCRIPTION;
  texts[4] = m->EXEPATH;
  texts[5] = m->PACKETNAME;
  texts[6] = m->PACKETPATH;
  texts[7] = m->TYPE;
  texts[8] = m->LOGFILE;
  texts[9] = m->COMMANDLINE;
  texts[10] = m->SELECTPATH;
  texts[11] = s->LOG_FILE;
  texts[12] = s->HOTKEY;
  texts[13] = s->LANGUAGEID;
  texts[14] = s->RUN_BEGINTEST;
  texts[15] = s->RUN_ENDTEST;
  for (i = 0; i < 16; ++i) sum += texts[i][0];
  sum += m->ID + m->TIMEOUT + m->FIRST_TIMEOUT + m->RESULTVALUE + m->VERSION;
  sum += c->REBOOT_COUNT + c->FIRST_REBOOT_COUNT + c->REDAYINSTALL;
  sum += s->INDEX + s->COUNT + s->DEBUG + s->INSTALLSTATUS;
  return sum;
}
