/* SPDX-License-Identifier: MIT */
// The names of the process file: every section and key, in one place.
#pragma once

namespace varnholt::keys {

// The run-wide section.
inline constexpr char kSystem[] = "SYSTEM";

// Keys of "SYSTEM".
inline constexpr char kIndex[] = "INDEX";  // the current module
inline constexpr char kCount[] = "COUNT";
inline constexpr char kDebug[] = "DEBUG";
inline constexpr char kInstallStatus[] = "INSTALLSTATUS";
inline constexpr char kHotKey[] = "HOTKEY";
inline constexpr char kLanguageId[] = "LANGUAGEID";
inline constexpr char kSystemLogFile[] = "LOG_FILE";  // not the modules' "LOGFILE"
inline constexpr char kRunBeginTest[] = "RUN_BEGINTEST";
inline constexpr char kRunEndTest[] = "RUN_ENDTEST";

// Keys of a module's section: its description...
inline constexpr char kGroup[] = "GROUP";
inline constexpr char kName[] = "NAME";
inline constexpr char kId[] = "ID";
inline constexpr char kHardId[] = "HARDID";
inline constexpr char kDescription[] = "DESCRIPTION";
inline constexpr char kExePath[] = "EXEPATH";
inline constexpr char kPacketName[] = "PACKETNAME";
inline constexpr char kPacketPath[] = "PACKETPATH";
inline constexpr char kType[] = "TYPE";
inline constexpr char kTimeout[] = "TIMEOUT";
inline constexpr char kFirstTimeout[] = "FIRST_TIMEOUT";
inline constexpr char kResultValue[] = "RESULTVALUE";
inline constexpr char kModuleLogFile[] = "LOGFILE";
inline constexpr char kVersion[] = "VERSION";
inline constexpr char kCommandLine[] = "COMMANDLINE";
inline constexpr char kSelectPath[] = "SELECTPATH";

// ...and its progress counters.
inline constexpr char kRebootCount[] = "REBOOT_COUNT";
inline constexpr char kFirstRebootCount[] = "FIRST_REBOOT_COUNT";
inline constexpr char kRedayInstall[] = "REDAYINSTALL";

}  // namespace varnholt::keys
