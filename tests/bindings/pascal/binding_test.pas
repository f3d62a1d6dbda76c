{ SPDX-License-Identifier: MIT }
{ The Pascal unit against the library: its records' layout against the C
  compiler's table, line by line, a run through the nine functions, and
  the C errno read as the unit says.
    binding_test LAYOUT_TABLE PROCESS_FILE MISSING_PATH
  PROCESS_FILE is a copy of the example, which the run changes; MISSING_PATH
  lies in a folder that does not exist. }
program binding_test;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}

uses SysUtils, initc, Varnholt;

var
  Failures: Integer = 0;
  Table: array of string;

procedure Check(Condition: Boolean; const What: string);
begin
  if not Condition then
  begin
    WriteLn(StdErr, 'FAILED: ', What);
    Inc(Failures);
  end;
end;

procedure Equal(const Expected, Actual, What: string);
begin
  Check(Expected = Actual, What + ': expected "' + Expected + '", got "' + Actual + '"');
end;

procedure Line(const Text: string);
begin
  SetLength(Table, Length(Table) + 1);
  Table[High(Table)] := Text;
end;

procedure Field(const Name: string; Base, At: Pointer; Size: SizeInt);
begin
  Line(Format('%s %d %d', [Name, PtrUInt(At) - PtrUInt(Base), Size]));
end;

procedure Layout(const Path: string);
var
  M: ModuleInvariableInfo;
  C: ModuleChangeInfo;
  S: SystemModuleInfo;
  Expected: TextFile;
  Text: string;
  I: Integer;
begin
  Line(Format('ModuleInvariableInfo %d', [SizeOf(M)]));
  Field('ModuleInvariableInfo.GROUP', @M, @M.GROUP, SizeOf(M.GROUP));
  Field('ModuleInvariableInfo.NAME', @M, @M.NAME, SizeOf(M.NAME));
  Field('ModuleInvariableInfo.ID', @M, @M.ID, SizeOf(M.ID));
  Field('ModuleInvariableInfo.HARDID', @M, @M.HARDID, SizeOf(M.HARDID));
  Field('ModuleInvariableInfo.DESCRIPTION', @M, @M.DESCRIPTION, SizeOf(M.DESCRIPTION));
  Field('ModuleInvariableInfo.EXEPATH', @M, @M.EXEPATH, SizeOf(M.EXEPATH));
  Field('ModuleInvariableInfo.PACKETNAME', @M, @M.PACKETNAME, SizeOf(M.PACKETNAME));
  Field('ModuleInvariableInfo.PACKETPATH', @M, @M.PACKETPATH, SizeOf(M.PACKETPATH));
  Field('ModuleInvariableInfo.TYPE', @M, @M.&TYPE, SizeOf(M.&TYPE));
  Field('ModuleInvariableInfo.TIMEOUT', @M, @M.TIMEOUT, SizeOf(M.TIMEOUT));
  Field('ModuleInvariableInfo.FIRST_TIMEOUT', @M, @M.FIRST_TIMEOUT, SizeOf(M.FIRST_TIMEOUT));
  Field('ModuleInvariableInfo.RESULTVALUE', @M, @M.RESULTVALUE, SizeOf(M.RESULTVALUE));
  Field('ModuleInvariableInfo.LOGFILE', @M, @M.LOGFILE, SizeOf(M.LOGFILE));
  Field('ModuleInvariableInfo.VERSION', @M, @M.VERSION, SizeOf(M.VERSION));
  Field('ModuleInvariableInfo.COMMANDLINE', @M, @M.COMMANDLINE, SizeOf(M.COMMANDLINE));
  Field('ModuleInvariableInfo.SELECTPATH', @M, @M.SELECTPATH, SizeOf(M.SELECTPATH));
  Line(Format('ModuleChangeInfo %d', [SizeOf(C)]));
  Field('ModuleChangeInfo.REBOOT_COUNT', @C, @C.REBOOT_COUNT, SizeOf(C.REBOOT_COUNT));
  Field('ModuleChangeInfo.FIRST_REBOOT_COUNT', @C, @C.FIRST_REBOOT_COUNT, SizeOf(C.FIRST_REBOOT_COUNT));
  Field('ModuleChangeInfo.REDAYINSTALL', @C, @C.REDAYINSTALL, SizeOf(C.REDAYINSTALL));
  Line(Format('SystemModuleInfo %d', [SizeOf(S)]));
  Field('SystemModuleInfo.INDEX', @S, @S.INDEX, SizeOf(S.INDEX));
  Field('SystemModuleInfo.COUNT', @S, @S.COUNT, SizeOf(S.COUNT));
  Field('SystemModuleInfo.LOG_FILE', @S, @S.LOG_FILE, SizeOf(S.LOG_FILE));
  Field('SystemModuleInfo.HOTKEY', @S, @S.HOTKEY, SizeOf(S.HOTKEY));
  Field('SystemModuleInfo.DEBUG', @S, @S.DEBUG, SizeOf(S.DEBUG));
  Field('SystemModuleInfo.LANGUAGEID', @S, @S.LANGUAGEID, SizeOf(S.LANGUAGEID));
  Field('SystemModuleInfo.RUN_BEGINTEST', @S, @S.RUN_BEGINTEST, SizeOf(S.RUN_BEGINTEST));
  Field('SystemModuleInfo.RUN_ENDTEST', @S, @S.RUN_ENDTEST, SizeOf(S.RUN_ENDTEST));
  Field('SystemModuleInfo.INSTALLSTATUS', @S, @S.INSTALLSTATUS, SizeOf(S.INSTALLSTATUS));

  AssignFile(Expected, Path);
  Reset(Expected);
  I := 0;
  while not Eof(Expected) do
  begin
    ReadLn(Expected, Text);
    if I <= High(Table) then
      Equal(Text, Table[I], 'layout line ' + IntToStr(I + 1))
    else
      Check(False, 'the C table goes on with "' + Text + '"');
    Inc(I);
  end;
  CloseFile(Expected);
  Check(I = Length(Table), 'the C table ends after ' + IntToStr(I) + ' lines');
end;

function Counters(const C: ModuleChangeInfo): string;
begin
  Result := Format('%d %d %d', [C.REBOOT_COUNT, C.FIRST_REBOOT_COUNT, C.REDAYINSTALL]);
end;

procedure NineFunctions(const Path, Missing: AnsiString);
var
  M: ModuleInvariableInfo;
  C: ModuleChangeInfo;
  S: SystemModuleInfo;
begin
  Equal('1', IntToStr(FileIsUse), 'FileIsUse');
  Equal('1', IntToStr(LoadFile(PAnsiChar(Path))), 'LoadFile');

  Equal('1', IntToStr(GetCurrentSystemModuleInfo(@S)), 'GetCurrentSystemModuleInfo');
  Equal('4 10 C:\Setup\Logs\rollout.log F12', Format('%d %d %s %s',
        [S.INDEX, S.COUNT, PAnsiChar(@S.LOG_FILE), PAnsiChar(@S.HOTKEY)]), 'SYSTEM');

  Equal('1', IntToStr(GetModuleInvariableInfo(3, @M)), 'GetModuleInvariableInfo');
  Equal('Database client MSI 210 19', Format('%s %s %d %d',
        [PAnsiChar(@M.NAME), PAnsiChar(@M.&TYPE), M.ID, M.VERSION]), 'module 3');
  Equal('1', IntToStr(GetCurrentModuleInvariableInfo(@M)), 'GetCurrentModuleInvariableInfo');
  Equal('Office suite C:\Setup\Select\office', Format('%s %s',
        [PAnsiChar(@M.NAME), PAnsiChar(@M.SELECTPATH)]), 'module 4');

  Equal('1', IntToStr(GetModuleChangeInfo(1, @C)), 'GetModuleChangeInfo');
  Equal('1 0 4', Counters(C), 'module 1''s counters');
  Equal('1', IntToStr(GetCurrentModuleChangeInfo(@C)), 'GetCurrentModuleChangeInfo');
  Equal('1 1 1', Counters(C), 'module 4''s counters');

  C.REBOOT_COUNT := 0;
  C.FIRST_REBOOT_COUNT := 0;
  C.REDAYINSTALL := 4;
  Equal('1', IntToStr(SetCurrentModuleChangeInfo(@C)), 'SetCurrentModuleChangeInfo');
  Check(SetInstallStatus(-7) <> 0, 'SetInstallStatus');
  GetCurrentSystemModuleInfo(@S);
  Equal('5 -7', Format('%d %d', [S.INDEX, S.INSTALLSTATUS]), 'INDEX moved on, INSTALLSTATUS stored');
  GetModuleChangeInfo(4, @C);
  Equal('0 0 4', Counters(C), 'the stored counters');

  { Refusals: a nil record, an overlong path (the path stays), a write
    into a missing folder. }
  Equal('0', IntToStr(GetModuleChangeInfo(0, nil)), 'a nil record');
  Equal('0', IntToStr(LoadFile(PAnsiChar(StringOfChar('x', VarnholtMaxPath + 1)))), 'a 257-character path');
  GetCurrentSystemModuleInfo(@S);
  Equal('5', IntToStr(S.INDEX), 'the path stayed');
  LoadFile(PAnsiChar(Missing));
  Equal('0', IntToStr(SetInstallStatus(1)), 'SetInstallStatus into a missing folder');
  Equal('2', IntToStr(fpgetCerrno), 'errno after the failed write (ENOENT)');
end;

{ The C errno as the unit tells: cleared before a read, it says whether the
  file could be read. }
procedure Errno(const Path, Missing: AnsiString);
var
  S: SystemModuleInfo;
  M: ModuleInvariableInfo;
begin
  LoadFile(PAnsiChar(Missing));
  fpsetCerrno(0);
  Equal('1', IntToStr(GetCurrentSystemModuleInfo(@S)), 'a read of a missing file');
  Equal('2 0 0', Format('%d %d %d', [fpgetCerrno, S.INDEX, S.COUNT]), 'errno ENOENT and defaults');
  LoadFile(PAnsiChar(ExtractFileDir(Path)));
  fpsetCerrno(0);
  GetModuleInvariableInfo(0, @M);
  Equal('21', IntToStr(fpgetCerrno), 'errno after a read of a folder (EISDIR)');
  LoadFile(PAnsiChar(Path));
  GetModuleInvariableInfo(42, @M);
  Equal('21', IntToStr(fpgetCerrno), 'a read of a readable file leaves errno as it was');
  fpsetCerrno(0);
  GetCurrentSystemModuleInfo(@S);
  Equal('0 5', Format('%d %d', [fpgetCerrno, S.INDEX]), 'errno after a read of the file');
end;

begin
  Layout(ParamStr(1));
  NineFunctions(ParamStr(2), ParamStr(3));
  Errno(ParamStr(2), ParamStr(3));
  if Failures > 0 then
  begin
    WriteLn(Failures, ' failed');
    Halt(1);
  end;
  WriteLn('passed');
end.
