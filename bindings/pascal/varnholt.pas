{ SPDX-License-Identifier: MIT }
{ Varnholt: typed access to an installer's process file, for Free Pascal
  and Delphi. The nine functions and three records of varnholt.h under their
  C names, each field named as the key that fills it.

  Every function returns 1 on success and 0 on failure, except
  SetInstallStatus, which returns nonzero on success. A reader never fails
  on account of the file: a missing file, section or key reads as 0 or the
  empty text. A nil record makes a function return 0.

  On Linux errno says why a call failed (varnholt(3) lists the values):
  after a 0, and after a read of a file that could not be read, which gave
  defaults; a read of a file that could be read leaves errno as it was.
  Free Pascal reads the C library's errno with fpgetCerrno of the unit
  initc, and clears it with fpsetCerrno(0) before a read:

    uses initc, Varnholt;
    ...
    fpsetCerrno(0);
    GetCurrentSystemModuleInfo(@S);
    if fpgetCerrno <> 0 then
      WriteLn('not read: ', SysErrorMessage(fpgetCerrno));

  On Windows the error of a failed write is GetLastError.

  The functions are stdcall on Windows, where the library is Varnholt.dll,
  and cdecl elsewhere, where the library is libvarnholt.so.1. Integers are Int32: Integer has 16 bits in Free Pascal's
  default mode. Texts are zero-terminated: PAnsiChar(@Module.NAME). }
unit Varnholt;

interface

const
  VarnholtTextSize = 260; { a text field: at most 259 bytes and a zero }
  VarnholtMaxPath = 256;  { the longest path LoadFile takes }
{$IFDEF MSWINDOWS}
  VarnholtLibrary = 'Varnholt.dll';
{$ELSE}
  { Free Pascal links with -lvarnholt, which takes the development link
    libvarnholt.so, and the program then loads libvarnholt.so.1. }
  VarnholtLibrary = {$IFDEF FPC}'varnholt'{$ELSE}'libvarnholt.so.1'{$ENDIF};
{$ENDIF}

type
  VarnholtText = array[0..VarnholtTextSize - 1] of AnsiChar;

  { A module's fixed description, from its section. }
  ModuleInvariableInfo = packed record
    GROUP: VarnholtText;
    NAME: VarnholtText;
    ID: Int32;
    HARDID: VarnholtText;
    DESCRIPTION: VarnholtText;
    EXEPATH: VarnholtText;
    PACKETNAME: VarnholtText;
    PACKETPATH: VarnholtText;
    &TYPE: VarnholtText;
    TIMEOUT: Int32;
    FIRST_TIMEOUT: Int32;
    RESULTVALUE: Int32;
    LOGFILE: VarnholtText;
    VERSION: Int32;
    COMMANDLINE: VarnholtText;
    SELECTPATH: VarnholtText;
  end;
  PModuleInvariableInfo = ^ModuleInvariableInfo;

  { A module's three progress counters. }
  ModuleChangeInfo = packed record
    REBOOT_COUNT: Int32;
    FIRST_REBOOT_COUNT: Int32;
    REDAYINSTALL: Int32;
  end;
  PModuleChangeInfo = ^ModuleChangeInfo;

  { The run-wide values of section "SYSTEM". }
  SystemModuleInfo = packed record
    INDEX: Int32;
    COUNT: Int32;
    LOG_FILE: VarnholtText;
    HOTKEY: VarnholtText;
    DEBUG: Int32;
    LANGUAGEID: VarnholtText;
    RUN_BEGINTEST: VarnholtText;
    RUN_ENDTEST: VarnholtText;
    INSTALLSTATUS: Int32;
  end;
  PSystemModuleInfo = ^SystemModuleInfo;

{ Returns 1, always. }
function FileIsUse: Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnholtLibrary;
{ The current module's counters: the section that INDEX names. }
function GetCurrentModuleChangeInfo(info: PModuleChangeInfo): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnholtLibrary;
{ The current module's description. }
function GetCurrentModuleInvariableInfo(info: PModuleInvariableInfo): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnholtLibrary;
{ The SYSTEM record. }
function GetCurrentSystemModuleInfo(info: PSystemModuleInfo): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnholtLibrary;
{ Module index's counters. }
function GetModuleChangeInfo(index: Int32; info: PModuleChangeInfo): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnholtLibrary;
{ Module index's description. }
function GetModuleInvariableInfo(index: Int32; info: PModuleInvariableInfo): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnholtLibrary;
{ Makes path the process file of all later calls; 0 for a path over 256
  characters, keeping the previous one. }
function LoadFile(path: PAnsiChar): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnholtLibrary;
{ Stores the current module's counters; moves INDEX on when REDAYINSTALL is
  4, or 3 with both reboot counters 0. }
function SetCurrentModuleChangeInfo(info: PModuleChangeInfo): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnholtLibrary;
{ Stores INSTALLSTATUS; nonzero when it was stored. }
function SetInstallStatus(status: Int32): Int32;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external VarnholtLibrary;

implementation

end.
