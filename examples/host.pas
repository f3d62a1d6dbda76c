{ SPDX-License-Identifier: MIT }
{ A small installer host: shows the run, "runs" the current module (prints
  what it would start), stores its counters so that the run moves on, until
  the run is finished, and stores the install status. host.c, host.py and
  Host.cs do the same in their languages and print the same.

    fpc -Fu../bindings/pascal host.pas && ./host PROCESS_FILE }
program host;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}
{$APPTYPE CONSOLE}

uses SysUtils, Varnholt;

{ A text of the file as it is printed: control characters (C0, DEL, and C1
  in UTF-8) as \xNN, so that whoever wrote the file cannot drive the
  terminal. }
function Shown(Text: PAnsiChar): string;
var
  I, B: Integer;
begin
  Result := '';
  I := 0;
  while Text[I] <> #0 do
  begin
    B := Ord(Text[I]);
    if (B < $20) or (B = $7F) then
      Result := Result + '\x' + LowerCase(IntToHex(B, 2))
    else if (B = $C2) and (Ord(Text[I + 1]) >= $80) and (Ord(Text[I + 1]) <= $9F) then
    begin
      Result := Result + '\xc2\x' + LowerCase(IntToHex(Ord(Text[I + 1]), 2));
      Inc(I);
    end
    else
      Result := Result + Text[I];
    Inc(I);
  end;
end;

procedure Fail(const What: string);
begin
  WriteLn(StdErr, 'host: ', What, ' failed');
  Halt(1);
end;

{ The run: where it stands, and each module's name and REDAYINSTALL. }
procedure ShowRun;
var
  Sys: SystemModuleInfo;
  Module: ModuleInvariableInfo;
  Changes: ModuleChangeInfo;
  I: Int32;
  Mark: string;
begin
  if GetCurrentSystemModuleInfo(@Sys) = 0 then Fail('GetCurrentSystemModuleInfo');
  WriteLn(Format('run: module %d of %d, install status %d, log %s',
    [Sys.INDEX, Sys.COUNT, Sys.INSTALLSTATUS, Shown(@Sys.LOG_FILE)]));
  for I := 0 to Sys.COUNT - 1 do
  begin
    if (GetModuleInvariableInfo(I, @Module) = 0) or (GetModuleChangeInfo(I, @Changes) = 0) then
      Fail('reading the run');
    if I = Sys.INDEX then Mark := '>' else Mark := ' ';
    WriteLn(Format('%s %d %s: REDAYINSTALL=%d', [Mark, I, Shown(@Module.NAME), Changes.REDAYINSTALL]));
  end;
end;

var
  Sys: SystemModuleInfo;
  Module: ModuleInvariableInfo;
  Changes: ModuleChangeInfo;
begin
  if ParamCount <> 1 then
  begin
    WriteLn(StdErr, 'usage: host PROCESS_FILE');
    Halt(2);
  end;
  if LoadFile(PAnsiChar(AnsiString(ParamStr(1)))) = 0 then Fail('LoadFile');
  ShowRun;
  if GetCurrentSystemModuleInfo(@Sys) = 0 then Fail('GetCurrentSystemModuleInfo');
  while (Sys.INDEX >= 0) and (Sys.INDEX < Sys.COUNT) do
  begin
    if (GetCurrentModuleInvariableInfo(@Module) = 0) or (GetCurrentModuleChangeInfo(@Changes) = 0) then
      Fail('reading the current module');
    WriteLn(Format('module %d (%s): would start %s %s', [Sys.INDEX, Shown(@Module.NAME),
      Shown(@Module.EXEPATH), Shown(@Module.COMMANDLINE)]));
    { Done: REDAYINSTALL 4 moves the run on to the next module. }
    Changes.REDAYINSTALL := 4;
    if SetCurrentModuleChangeInfo(@Changes) = 0 then Fail('SetCurrentModuleChangeInfo');
    WriteLn(Format('module %d: stored REDAYINSTALL=%d REBOOT_COUNT=%d FIRST_REBOOT_COUNT=%d',
      [Sys.INDEX, Changes.REDAYINSTALL, Changes.REBOOT_COUNT, Changes.FIRST_REBOOT_COUNT]));
    if GetCurrentSystemModuleInfo(@Sys) = 0 then Fail('GetCurrentSystemModuleInfo');
  end;
  if SetInstallStatus(1) = 0 then Fail('SetInstallStatus');
  WriteLn('run finished: stored INSTALLSTATUS=1');
  ShowRun;
end.
