/*
 * Varnholt: typed access to an installer's process file.
 *
 * The process file is an INI file that records an installation run module
 * by module. Section "SYSTEM" holds the run-wide values and, under "INDEX",
 * the index of the current module; each module has a section named by its
 * index ("0", "1", ...). The library keeps no copy of the file: every field
 * is read from or written to the file at the moment of the call.
 *
 * Every function returns 1 on success and 0 on failure. Records belong to
 * the caller; the library fills them only during the call. A null record
 * pointer makes a function return 0 without touching the file.
 */
#ifndef VARNHOLT_H
#define VARNHOLT_H

#include <stddef.h>
#include <stdint.h>

#define VARNHOLT_VERSION_MAJOR 1
#define VARNHOLT_VERSION_MINOR 0
#define VARNHOLT_VERSION_PATCH 0

/* The calling convention is part of the binary interface: __stdcall on
 * 32-bit Windows, the platform's default elsewhere. Library and hosts expand
 * it the same way. */
#if defined(_WIN32) && !defined(_WIN64)
#define VARNHOLT_CALL __stdcall
#else
#define VARNHOLT_CALL
#endif

/* VARNHOLT_BUILDING is set while the library itself is compiled. On Windows
 * the exports come from the module-definition file, so no attribute is
 * needed there; hosts import through the import library. */
#if defined(_WIN32)
#define VARNHOLT_API
#elif defined(VARNHOLT_BUILDING)
#define VARNHOLT_API __attribute__((visibility("default")))
#else
#define VARNHOLT_API
#endif

#define VARNHOLT_TEXT_SIZE 260 /* a text field: at most 259 bytes and a zero */
#define VARNHOLT_MAX_PATH 256  /* the longest path LoadFile takes */

#ifdef __cplusplus
extern "C" {
#endif

/* Each field is named after the key that fills it ("REDAYINSTALL" fills
 * RedayInstall), in mixed case so that no field can clash with a host's
 * macros such as DEBUG or VERSION. The layouts are fixed below. */

/* A module's fixed description, from its section. */
typedef struct ModuleInvariableInfo {
  char Group[VARNHOLT_TEXT_SIZE];
  char Name[VARNHOLT_TEXT_SIZE];
  int32_t Id;
  char HardId[VARNHOLT_TEXT_SIZE];
  char Description[VARNHOLT_TEXT_SIZE];
  char ExePath[VARNHOLT_TEXT_SIZE];
  char PacketName[VARNHOLT_TEXT_SIZE];
  char PacketPath[VARNHOLT_TEXT_SIZE];
  char Type[VARNHOLT_TEXT_SIZE];
  int32_t Timeout;
  int32_t FirstTimeout;
  int32_t ResultValue;
  char LogFile[VARNHOLT_TEXT_SIZE];
  int32_t Version;
  char CommandLine[VARNHOLT_TEXT_SIZE];
  char SelectPath[VARNHOLT_TEXT_SIZE];
} ModuleInvariableInfo;

/* A module's three progress counters. */
typedef struct ModuleChangeInfo {
  int32_t RebootCount;
  int32_t FirstRebootCount;
  int32_t RedayInstall;
} ModuleChangeInfo;

/* The run-wide values of section "SYSTEM". */
typedef struct SystemModuleInfo {
  int32_t Index;
  int32_t Count;
  char LogFile[VARNHOLT_TEXT_SIZE];
  char HotKey[VARNHOLT_TEXT_SIZE];
  int32_t Debug;
  char LanguageId[VARNHOLT_TEXT_SIZE];
  char RunBeginTest[VARNHOLT_TEXT_SIZE];
  char RunEndTest[VARNHOLT_TEXT_SIZE];
  int32_t InstallStatus;
} SystemModuleInfo;

/* errno, on Linux. After a write that returns 0 (SetCurrentModuleChangeInfo,
 * SetInstallStatus), errno names the first cause, never a later clean-up's:
 *   ENOENT        the path is empty, or its folder is missing
 *   EACCES        this process may not write the file, nor create it
 *   EROFS         the file system is read-only
 *   ENOSPC        the disk is full
 *   ENAMETOOLONG  a name in the path is too long for the file system
 *   EISDIR        the path names a folder
 *   EOPNOTSUPP    the path names a FIFO, a device or a socket, which is
 *                 neither read nor written
 *   EILSEQ        the file is in UTF-16 (it starts with FF FE or FE FF)
 *   EIO, ...      the disk failed, or another system call failed as its
 *                 manual page says
 * The failed write changed nothing, except in two cases: when the sync after
 * the new bytes took their place fails, they stay in place and are read by
 * later calls, but a crash may still lose them; and when a write into the
 * file itself fails and putting the old bytes back fails too, the file may
 * hold a mix of both. A reader returns 1 even
 * when the file cannot be read, filling the record with defaults: errno
 * then says why, with the same values, and is left as it was when the file
 * was read. */

/* Returns 1, always. Reads no state and has no effect. */
VARNHOLT_API int VARNHOLT_CALL FileIsUse(void);

/* Fills `info` with the counters of the current module (the section named
 * by "INDEX" of "SYSTEM", or "-1" when "INDEX" is missing). Missing keys
 * read as 0. Returns 1. */
VARNHOLT_API int VARNHOLT_CALL GetCurrentModuleChangeInfo(ModuleChangeInfo* info);

/* Fills `info` with the description of the current module. Missing keys
 * read as 0 or the empty text. Returns 1. */
VARNHOLT_API int VARNHOLT_CALL GetCurrentModuleInvariableInfo(ModuleInvariableInfo* info);

/* Fills `info` from "SYSTEM". Missing keys read as 0 (so a missing "INDEX"
 * reports 0 here) or the empty text. Returns 1. */
VARNHOLT_API int VARNHOLT_CALL GetCurrentSystemModuleInfo(SystemModuleInfo* info);

/* Fills `info` with the counters of module `index`. Returns 1. */
VARNHOLT_API int VARNHOLT_CALL GetModuleChangeInfo(int32_t index, ModuleChangeInfo* info);

/* Fills `info` with the description of module `index`. Returns 1. */
VARNHOLT_API int VARNHOLT_CALL GetModuleInvariableInfo(int32_t index, ModuleInvariableInfo* info);

/* Makes `path` the process file of all later calls. Returns 1 when taken,
 * 0 when it is longer than 256 characters; then the previous path stays.
 * The path is not opened or checked; the empty path is taken too. */
VARNHOLT_API int VARNHOLT_CALL LoadFile(const char* path);

/* Stores the three counters of `info` in the current module's section, in
 * the order "REDAYINSTALL", "REBOOT_COUNT", "FIRST_REBOOT_COUNT", and moves
 * "INDEX" on by one when "REDAYINSTALL" is 4, or is 3 with both reboot
 * counters 0. Returns 1, or 0 when a write fails: the counters written
 * before it stay written and "INDEX" does not move. */
VARNHOLT_API int VARNHOLT_CALL SetCurrentModuleChangeInfo(const ModuleChangeInfo* info);

/* Stores `status` under "INSTALLSTATUS" of "SYSTEM". Returns nonzero when
 * stored, 0 when the write failed. */
VARNHOLT_API int VARNHOLT_CALL SetInstallStatus(int32_t status);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The layouts are the binary interface: hosts built separately rely on them. */
#ifdef __cplusplus
#define VARNHOLT_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define VARNHOLT_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

VARNHOLT_STATIC_ASSERT(offsetof(ModuleInvariableInfo, Group) == 0, "GROUP");
VARNHOLT_STATIC_ASSERT(offsetof(ModuleInvariableInfo, Name) == 260, "NAME");
VARNHOLT_STATIC_ASSERT(offsetof(ModuleInvariableInfo, Id) == 520, "ID");
VARNHOLT_STATIC_ASSERT(offsetof(ModuleInvariableInfo, HardId) == 524, "HARDID");
VARNHOLT_STATIC_ASSERT(offsetof(ModuleInvariableInfo, Description) == 784, "DESCRIPTION");
VARNHOLT_STATIC_ASSERT(offsetof(ModuleInvariableInfo, ExePath) == 1044, "EXEPATH");
VARNHOLT_STATIC_ASSERT(offsetof(ModuleInvariableInfo, PacketName) == 1304, "PACKETNAME");
VARNHOLT_STATIC_ASSERT(offsetof(ModuleInvariableInfo, PacketPath) == 1564, "PACKETPATH");
VARNHOLT_STATIC_ASSERT(offsetof(ModuleInvariableInfo, Type) == 1824, "TYPE");
VARNHOLT_STATIC_ASSERT(offsetof(ModuleInvariableInfo, Timeout) == 2084, "TIMEOUT");
VARNHOLT_STATIC_ASSERT(offsetof(ModuleInvariableInfo, FirstTimeout) == 2088, "FIRST_TIMEOUT");
VARNHOLT_STATIC_ASSERT(offsetof(ModuleInvariableInfo, ResultValue) == 2092, "RESULTVALUE");
VARNHOLT_STATIC_ASSERT(offsetof(ModuleInvariableInfo, LogFile) == 2096, "LOGFILE");
VARNHOLT_STATIC_ASSERT(offsetof(ModuleInvariableInfo, Version) == 2356, "VERSION");
VARNHOLT_STATIC_ASSERT(offsetof(ModuleInvariableInfo, CommandLine) == 2360, "COMMANDLINE");
VARNHOLT_STATIC_ASSERT(offsetof(ModuleInvariableInfo, SelectPath) == 2620, "SELECTPATH");
VARNHOLT_STATIC_ASSERT(sizeof(ModuleInvariableInfo) == 2880, "ModuleInvariableInfo size");

VARNHOLT_STATIC_ASSERT(offsetof(ModuleChangeInfo, RebootCount) == 0, "REBOOT_COUNT");
VARNHOLT_STATIC_ASSERT(offsetof(ModuleChangeInfo, FirstRebootCount) == 4, "FIRST_REBOOT_COUNT");
VARNHOLT_STATIC_ASSERT(offsetof(ModuleChangeInfo, RedayInstall) == 8, "REDAYINSTALL");
VARNHOLT_STATIC_ASSERT(sizeof(ModuleChangeInfo) == 12, "ModuleChangeInfo size");

VARNHOLT_STATIC_ASSERT(offsetof(SystemModuleInfo, Index) == 0, "INDEX");
VARNHOLT_STATIC_ASSERT(offsetof(SystemModuleInfo, Count) == 4, "COUNT");
VARNHOLT_STATIC_ASSERT(offsetof(SystemModuleInfo, LogFile) == 8, "LOG_FILE");
VARNHOLT_STATIC_ASSERT(offsetof(SystemModuleInfo, HotKey) == 268, "HOTKEY");
VARNHOLT_STATIC_ASSERT(offsetof(SystemModuleInfo, Debug) == 528, "DEBUG");
VARNHOLT_STATIC_ASSERT(offsetof(SystemModuleInfo, LanguageId) == 532, "LANGUAGEID");
VARNHOLT_STATIC_ASSERT(offsetof(SystemModuleInfo, RunBeginTest) == 792, "RUN_BEGINTEST");
VARNHOLT_STATIC_ASSERT(offsetof(SystemModuleInfo, RunEndTest) == 1052, "RUN_ENDTEST");
VARNHOLT_STATIC_ASSERT(offsetof(SystemModuleInfo, InstallStatus) == 1312, "INSTALLSTATUS");
VARNHOLT_STATIC_ASSERT(sizeof(SystemModuleInfo) == 1316, "SystemModuleInfo size");

#undef VARNHOLT_STATIC_ASSERT

#endif /* VARNHOLT_H */
