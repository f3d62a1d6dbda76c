/* SPDX-License-Identifier: MIT */
/*
 * Varnholt: typed access to an installer's process file.
 *
 * The process file is an INI file that records an installation run module
 * by module. Section "SYSTEM" holds the run-wide values and, under "INDEX",
 * the index of the current module; each module has a section named by its
 * index printed in decimal ("0", "1", "-1"). The library keeps no copy of the
 * file: every field is read from or written to the file at the moment of the
 * call, one profile read or write per field.
 *
 * Results: every function returns 1 on success and 0 on failure, except
 * SetInstallStatus, which returns nonzero on success. A reader never fails
 * on account of the file: a missing or unreadable file, section or key
 * reads as its default (0, or the empty text) and the reader still returns
 * 1. A null record pointer makes a function return 0 without touching the
 * record or the file.
 *
 * Paths: LoadFile keeps the path exactly as given. On Windows the platform
 * looks a file name without a folder ("process.ini") up in the Windows
 * folder, not in the current one; pass ".\process.ini" or a full path to
 * mean the current folder. On Windows the path is in the ANSI code page,
 * as the platform's "A" functions take it, not in UTF-8: with code page
 * 1252 a folder named B\xfcro is "B\xfcro", and the UTF-8 bytes
 * "B\xc3\xbcro" name another, missing one. Elsewhere the path is bytes, as
 * open() takes it, and a relative path is taken from the current folder.
 *
 * Threads: the library starts no thread and takes no lock of its own.
 * LoadFile must not overlap any other call, since every call reads the path
 * it sets. Other calls may overlap one another. A record filled while
 * another program rewrites the file may mix old and new values. The read of
 * "INDEX" and its rewrite by SetCurrentModuleChangeInfo are separate steps,
 * and the library does not serialise writers of progress: a run has one.
 *
 * Records belong to the caller; the library writes into them only during
 * the call that fills them and keeps no pointer to them.
 */
#ifndef VARNHOLT_H
#define VARNHOLT_H

#include <stddef.h>
#include <stdint.h>

/* The release's version: the build, the packages and the command take it
 * from here. */
#define VARNHOLT_VERSION_MAJOR 1
#define VARNHOLT_VERSION_MINOR 2
#define VARNHOLT_VERSION_PATCH 0

/* The calling convention is part of the binary interface: __stdcall on
 * 32-bit Windows, the platform's default elsewhere. Library and hosts expand
 * it the same way. A host may define it beforehand. */
#ifndef VARNHOLT_CALL
#if defined(_WIN32) && !defined(_WIN64)
#define VARNHOLT_CALL __stdcall
#else
#define VARNHOLT_CALL
#endif
#endif

/* VARNHOLT_BUILDING is set while the library itself is compiled. On Windows
 * the exports come from the module-definition file, so no attribute is
 * needed there; hosts import through the import library. A host may define
 * VARNHOLT_API beforehand, e.g. as __declspec(dllimport). */
#ifndef VARNHOLT_API
#if defined(_WIN32)
#define VARNHOLT_API
#elif defined(VARNHOLT_BUILDING)
#define VARNHOLT_API __attribute__((visibility("default")))
#else
#define VARNHOLT_API
#endif
#endif

#define VARNHOLT_TEXT_SIZE 260 /* a text field: at most 259 bytes and a zero */
#define VARNHOLT_MAX_PATH 256  /* the longest path LoadFile takes */

/* Each record field is named exactly as the key that fills it. Hosts often
 * define some of these names as macros (-DDEBUG, -DVERSION=2), so they are
 * set aside while the records are declared and restored afterwards. Such a
 * host names the field where its macro is set aside in the same way:
 *   #pragma push_macro("DEBUG")
 *   #undef DEBUG
 *   debug = system.DEBUG;
 *   #pragma pop_macro("DEBUG")
 */
#pragma push_macro("GROUP")
#undef GROUP
#pragma push_macro("NAME")
#undef NAME
#pragma push_macro("ID")
#undef ID
#pragma push_macro("HARDID")
#undef HARDID
#pragma push_macro("DESCRIPTION")
#undef DESCRIPTION
#pragma push_macro("EXEPATH")
#undef EXEPATH
#pragma push_macro("PACKETNAME")
#undef PACKETNAME
#pragma push_macro("PACKETPATH")
#undef PACKETPATH
#pragma push_macro("TYPE")
#undef TYPE
#pragma push_macro("TIMEOUT")
#undef TIMEOUT
#pragma push_macro("FIRST_TIMEOUT")
#undef FIRST_TIMEOUT
#pragma push_macro("RESULTVALUE")
#undef RESULTVALUE
#pragma push_macro("LOGFILE")
#undef LOGFILE
#pragma push_macro("VERSION")
#undef VERSION
#pragma push_macro("COMMANDLINE")
#undef COMMANDLINE
#pragma push_macro("SELECTPATH")
#undef SELECTPATH
#pragma push_macro("REBOOT_COUNT")
#undef REBOOT_COUNT
#pragma push_macro("FIRST_REBOOT_COUNT")
#undef FIRST_REBOOT_COUNT
#pragma push_macro("REDAYINSTALL")
#undef REDAYINSTALL
#pragma push_macro("INDEX")
#undef INDEX
#pragma push_macro("COUNT")
#undef COUNT
#pragma push_macro("LOG_FILE")
#undef LOG_FILE
#pragma push_macro("HOTKEY")
#undef HOTKEY
#pragma push_macro("DEBUG")
#undef DEBUG
#pragma push_macro("LANGUAGEID")
#undef LANGUAGEID
#pragma push_macro("RUN_BEGINTEST")
#undef RUN_BEGINTEST
#pragma push_macro("RUN_ENDTEST")
#undef RUN_ENDTEST
#pragma push_macro("INSTALLSTATUS")
#undef INSTALLSTATUS

#ifdef __cplusplus
extern "C" {
#endif

/* A module's fixed description, from its section. */
typedef struct ModuleInvariableInfo {
  char GROUP[VARNHOLT_TEXT_SIZE];
  char NAME[VARNHOLT_TEXT_SIZE];
  int32_t ID;
  char HARDID[VARNHOLT_TEXT_SIZE];
  char DESCRIPTION[VARNHOLT_TEXT_SIZE];
  char EXEPATH[VARNHOLT_TEXT_SIZE];
  char PACKETNAME[VARNHOLT_TEXT_SIZE];
  char PACKETPATH[VARNHOLT_TEXT_SIZE];
  char TYPE[VARNHOLT_TEXT_SIZE];
  int32_t TIMEOUT;
  int32_t FIRST_TIMEOUT;
  int32_t RESULTVALUE;
  char LOGFILE[VARNHOLT_TEXT_SIZE];
  int32_t VERSION;
  char COMMANDLINE[VARNHOLT_TEXT_SIZE];
  char SELECTPATH[VARNHOLT_TEXT_SIZE];
} ModuleInvariableInfo;

/* A module's three progress counters. */
typedef struct ModuleChangeInfo {
  int32_t REBOOT_COUNT;
  int32_t FIRST_REBOOT_COUNT;
  int32_t REDAYINSTALL;
} ModuleChangeInfo;

/* The run-wide values of section "SYSTEM". */
typedef struct SystemModuleInfo {
  int32_t INDEX;
  int32_t COUNT;
  char LOG_FILE[VARNHOLT_TEXT_SIZE];
  char HOTKEY[VARNHOLT_TEXT_SIZE];
  int32_t DEBUG;
  char LANGUAGEID[VARNHOLT_TEXT_SIZE];
  char RUN_BEGINTEST[VARNHOLT_TEXT_SIZE];
  char RUN_ENDTEST[VARNHOLT_TEXT_SIZE];
  int32_t INSTALLSTATUS;
} SystemModuleInfo;

/* errno, on Linux. After a write that returns 0 (SetCurrentModuleChangeInfo,
 * SetInstallStatus), errno names the first cause, never a later clean-up's:
 *   ENOENT        the path is empty, or its folder is missing
 *   EACCES        this process may not write the file, nor create it; or, in
 *                 a sticky folder such as /tmp, the kernel refuses to follow
 *                 a symlink another user owns (fs.protected_symlinks) or to
 *                 open another user's file (fs.protected_regular)
 *   EWOULDBLOCK   another process held the file's lock, or a lease on
 *                 it, for 10 s (EAGAIN)
 *   EPERM         the file is append-only or immutable (chattr +a, +i)
 *   EROFS         the file system is read-only
 *   ENOSPC        the disk is full
 *   ENAMETOOLONG  a name in the path is too long for the file system
 *   EISDIR        the path names a folder
 *   EOPNOTSUPP    the path names a FIFO, a device, a socket or a file of
 *                 /proc, /sys and the like that says it is empty, which is
 *                 neither read nor written
 *   EILSEQ        the file is in UTF-16 (it starts with FF FE or FE FF)
 *   ELOOP         the path's symlinks form a loop
 *   ENOMEM        memory ran out (a reader then returns 0 as well)
 *   EOVERFLOW     SetCurrentModuleChangeInfo would move "INDEX" past
 *                 2147483647; the counters were stored
 *   EIO, ...      the disk failed, or another system call failed as its
 *                 manual page says
 * EINTR is never the cause: an interrupted call is made again.
 * The failed write changed nothing, except in three cases: when the sync
 * after the new bytes took their place fails, they stay in place and are
 * read by later calls, but a crash may still lose them; when a write into
 * the file itself fails and putting the old bytes back fails too, the file
 * may hold a mix of both; and a file the write created may stay, empty,
 * which reads as a missing file.
 * A reader returns 1 even when the file cannot be read, filling the record
 * with defaults: errno then says why, with the same values, and is left as
 * it was when the file was read.
 *
 * Symlinks, on Linux: a write changes the file that open(path, O_RDWR |
 * O_CREAT) would reach, and is refused where that open would be. The
 * kernel follows the links, so a symlink stays a symlink, a symlink to
 * nowhere names the file to create, and the kernel's protections of shared
 * folders apply.
 *
 * Waiting, on Linux: one write waits at most 10 s for other writers' lock,
 * or for another process's lease on the file to be given up, then fails
 * with EWOULDBLOCK; a signal does not end the wait. A call makes
 * up to four writes (SetCurrentModuleChangeInfo: three counters and
 * "INDEX"), so it returns within about 40 s whatever others do with the
 * file; SetInstallStatus makes one. */

/* How the readers read the file:
 *   Names     Section and key names match without regard to ASCII case:
 *             "[system]" and "index" are "SYSTEM" and "INDEX".
 *   Blanks    A name and a value lose the blanks around them: space, tab,
 *             \v, \f and \x1a.
 *   Quotes    A value wrapped in one pair of matching quotes, "..." or
 *             '...', loses that one pair; a quote without its pair stays.
 *   Texts     A text field holds at most the first 259 bytes of the value
 *             and a zero byte; the cut may fall inside a UTF-8 character.
 *   Integers  Only the first 29 characters of the value, after its quotes
 *             are dropped, are read: characters 0x01 to 0x20 at the start
 *             are skipped, then come an optional sign, a base prefix in
 *             lower case only ("0x" 16, "0o" 8, "0b" 2; "010" is ten and
 *             "0X10" is 0) and digits up to the first character that is
 *             not one ("12abc" is 12). The number wraps modulo 2^32
 *             ("4294967297" is 1, "2147483648" is -2147483648). A value
 *             without a digit there, and an empty one, read as 0.
 * One difference: on Windows, where the platform's own functions read, a
 * quoted value whose inside just fills the width (259 bytes of a text, 29
 * characters of an integer) is read without its last byte. */

/* Returns 1, always, before or after LoadFile. Reads no state and has no
 * effect. */
VARNHOLT_API int VARNHOLT_CALL FileIsUse(void);

/* Fills `info` with the counters of the current module: the section named
 * by "INDEX" of "SYSTEM", or section "-1" when "INDEX" is missing. Missing
 * keys read as 0. Returns 1; 0 when `info` is null or memory ran out. */
VARNHOLT_API int VARNHOLT_CALL GetCurrentModuleChangeInfo(ModuleChangeInfo* info);

/* Fills `info` with the description of the current module ("INDEX" is read
 * once, so all sixteen fields come from one section). Missing keys read as 0
 * or the empty text. Returns 1; 0 when `info` is null or memory ran out. */
VARNHOLT_API int VARNHOLT_CALL GetCurrentModuleInvariableInfo(ModuleInvariableInfo* info);

/* Fills `info` from "SYSTEM". Missing keys read as 0 or the empty text, so
 * a missing "INDEX" reports 0 here while the current-module functions use
 * section "-1". Returns 1; 0 when `info` is null or memory ran out. */
VARNHOLT_API int VARNHOLT_CALL GetCurrentSystemModuleInfo(SystemModuleInfo* info);

/* Fills `info` with the counters of module `index`; a module without a
 * section reads as all 0. Returns 1; 0 when `info` is null or memory ran out. */
VARNHOLT_API int VARNHOLT_CALL GetModuleChangeInfo(int32_t index, ModuleChangeInfo* info);

/* Fills `info` with the description of module `index`; a module without a
 * section reads as 0 and empty texts. Returns 1; 0 when `info` is null
 * or memory ran out. */
VARNHOLT_API int VARNHOLT_CALL GetModuleInvariableInfo(int32_t index, ModuleInvariableInfo* info);

/* Makes `path` the process file of all later calls. Returns 1 when taken;
 * 0 when `path` is null or longer than 256 bytes, and then the
 * previous path stays. The path is not opened, checked or made absolute;
 * the empty path is taken too. */
VARNHOLT_API int VARNHOLT_CALL LoadFile(const char* path);

/* Stores the three counters of `info` in the current module's section, in
 * the order "REDAYINSTALL", "REBOOT_COUNT", "FIRST_REBOOT_COUNT", and then
 * moves "INDEX" on by one when "REDAYINSTALL" is 4, or is 3 with both
 * reboot counters 0. The index is not compared with "COUNT". Returns 1 when
 * all of it was stored. Returns 0 when `info` is null, when a counter write
 * fails (the counters written before it stay written, the later ones are
 * not tried and "INDEX" does not move), or when the write of "INDEX" fails
 * (the counters stay written). At "INDEX" 2147483647 an advance would wrap
 * the index to -2147483648: it returns 0 instead, the counters stay
 * written and "INDEX" is kept, with errno EOVERFLOW on Linux and
 * GetLastError() ERROR_ARITHMETIC_OVERFLOW on Windows. `info` is only
 * read. */
VARNHOLT_API int VARNHOLT_CALL SetCurrentModuleChangeInfo(const ModuleChangeInfo* info);

/* Stores `status` under "INSTALLSTATUS" of "SYSTEM", as given. Returns
 * nonzero when it was stored, 0 when the write failed. */
VARNHOLT_API int VARNHOLT_CALL SetInstallStatus(int32_t status);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The layouts are the binary interface: hosts built separately rely on them.
 * Compilers without a static assertion get an array whose size turns
 * negative when a check fails. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
#define VARNHOLT_CHECK(name, cond) static_assert(cond, #name)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VARNHOLT_CHECK(name, cond) _Static_assert(cond, #name)
#else
#define VARNHOLT_CHECK(name, cond) typedef char varnholt_check_##name[(cond) ? 1 : -1]
#endif

VARNHOLT_CHECK(ModuleInvariableInfo_GROUP, offsetof(ModuleInvariableInfo, GROUP) == 0);
VARNHOLT_CHECK(ModuleInvariableInfo_NAME, offsetof(ModuleInvariableInfo, NAME) == 260);
VARNHOLT_CHECK(ModuleInvariableInfo_ID, offsetof(ModuleInvariableInfo, ID) == 520);
VARNHOLT_CHECK(ModuleInvariableInfo_HARDID, offsetof(ModuleInvariableInfo, HARDID) == 524);
VARNHOLT_CHECK(ModuleInvariableInfo_DESCRIPTION,
               offsetof(ModuleInvariableInfo, DESCRIPTION) == 784);
VARNHOLT_CHECK(ModuleInvariableInfo_EXEPATH, offsetof(ModuleInvariableInfo, EXEPATH) == 1044);
VARNHOLT_CHECK(ModuleInvariableInfo_PACKETNAME, offsetof(ModuleInvariableInfo, PACKETNAME) == 1304);
VARNHOLT_CHECK(ModuleInvariableInfo_PACKETPATH, offsetof(ModuleInvariableInfo, PACKETPATH) == 1564);
VARNHOLT_CHECK(ModuleInvariableInfo_TYPE, offsetof(ModuleInvariableInfo, TYPE) == 1824);
VARNHOLT_CHECK(ModuleInvariableInfo_TIMEOUT, offsetof(ModuleInvariableInfo, TIMEOUT) == 2084);
VARNHOLT_CHECK(ModuleInvariableInfo_FIRST_TIMEOUT,
               offsetof(ModuleInvariableInfo, FIRST_TIMEOUT) == 2088);
VARNHOLT_CHECK(ModuleInvariableInfo_RESULTVALUE,
               offsetof(ModuleInvariableInfo, RESULTVALUE) == 2092);
VARNHOLT_CHECK(ModuleInvariableInfo_LOGFILE, offsetof(ModuleInvariableInfo, LOGFILE) == 2096);
VARNHOLT_CHECK(ModuleInvariableInfo_VERSION, offsetof(ModuleInvariableInfo, VERSION) == 2356);
VARNHOLT_CHECK(ModuleInvariableInfo_COMMANDLINE,
               offsetof(ModuleInvariableInfo, COMMANDLINE) == 2360);
VARNHOLT_CHECK(ModuleInvariableInfo_SELECTPATH, offsetof(ModuleInvariableInfo, SELECTPATH) == 2620);
VARNHOLT_CHECK(ModuleInvariableInfo_size, sizeof(ModuleInvariableInfo) == 2880);

VARNHOLT_CHECK(ModuleChangeInfo_REBOOT_COUNT, offsetof(ModuleChangeInfo, REBOOT_COUNT) == 0);
VARNHOLT_CHECK(ModuleChangeInfo_FIRST_REBOOT_COUNT,
               offsetof(ModuleChangeInfo, FIRST_REBOOT_COUNT) == 4);
VARNHOLT_CHECK(ModuleChangeInfo_REDAYINSTALL, offsetof(ModuleChangeInfo, REDAYINSTALL) == 8);
VARNHOLT_CHECK(ModuleChangeInfo_size, sizeof(ModuleChangeInfo) == 12);

VARNHOLT_CHECK(SystemModuleInfo_INDEX, offsetof(SystemModuleInfo, INDEX) == 0);
VARNHOLT_CHECK(SystemModuleInfo_COUNT, offsetof(SystemModuleInfo, COUNT) == 4);
VARNHOLT_CHECK(SystemModuleInfo_LOG_FILE, offsetof(SystemModuleInfo, LOG_FILE) == 8);
VARNHOLT_CHECK(SystemModuleInfo_HOTKEY, offsetof(SystemModuleInfo, HOTKEY) == 268);
VARNHOLT_CHECK(SystemModuleInfo_DEBUG, offsetof(SystemModuleInfo, DEBUG) == 528);
VARNHOLT_CHECK(SystemModuleInfo_LANGUAGEID, offsetof(SystemModuleInfo, LANGUAGEID) == 532);
VARNHOLT_CHECK(SystemModuleInfo_RUN_BEGINTEST, offsetof(SystemModuleInfo, RUN_BEGINTEST) == 792);
VARNHOLT_CHECK(SystemModuleInfo_RUN_ENDTEST, offsetof(SystemModuleInfo, RUN_ENDTEST) == 1052);
VARNHOLT_CHECK(SystemModuleInfo_INSTALLSTATUS, offsetof(SystemModuleInfo, INSTALLSTATUS) == 1312);
VARNHOLT_CHECK(SystemModuleInfo_size, sizeof(SystemModuleInfo) == 1316);

#undef VARNHOLT_CHECK

#pragma pop_macro("GROUP")
#pragma pop_macro("NAME")
#pragma pop_macro("ID")
#pragma pop_macro("HARDID")
#pragma pop_macro("DESCRIPTION")
#pragma pop_macro("EXEPATH")
#pragma pop_macro("PACKETNAME")
#pragma pop_macro("PACKETPATH")
#pragma pop_macro("TYPE")
#pragma pop_macro("TIMEOUT")
#pragma pop_macro("FIRST_TIMEOUT")
#pragma pop_macro("RESULTVALUE")
#pragma pop_macro("LOGFILE")
#pragma pop_macro("VERSION")
#pragma pop_macro("COMMANDLINE")
#pragma pop_macro("SELECTPATH")
#pragma pop_macro("REBOOT_COUNT")
#pragma pop_macro("FIRST_REBOOT_COUNT")
#pragma pop_macro("REDAYINSTALL")
#pragma pop_macro("INDEX")
#pragma pop_macro("COUNT")
#pragma pop_macro("LOG_FILE")
#pragma pop_macro("HOTKEY")
#pragma pop_macro("DEBUG")
#pragma pop_macro("LANGUAGEID")
#pragma pop_macro("RUN_BEGINTEST")
#pragma pop_macro("RUN_ENDTEST")
#pragma pop_macro("INSTALLSTATUS")

#endif /* VARNHOLT_H */
