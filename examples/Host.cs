// SPDX-License-Identifier: MIT
// A small installer host: shows the run, "runs" the current module (prints
// what it would start), stores its counters so that the run moves on, until
// the run is finished, and stores the install status. host.c, host.py and
// host.pas do the same in their languages and print the same.
//
//   mcs -r:Varnholt.Interop.dll Host.cs && mono Host.exe PROCESS_FILE
using System;
using System.IO;
using Varnholt;

static class Host {
  // A text of the file as it is printed: control characters (C0, DEL, and
  // C1) as \xNN of their UTF-8 bytes, so that whoever wrote the file cannot
  // drive the terminal.
  static string Shown(string text) {
    var shown = new System.Text.StringBuilder();
    foreach (char c in text) {
      if (c < 0x20 || c == 0x7F) shown.AppendFormat("\\x{0:x2}", (int)c);
      else if (c >= 0x80 && c <= 0x9F) shown.AppendFormat("\\xc2\\x{0:x2}", (int)c);
      else shown.Append(c);
    }
    return shown.ToString();
  }

  static void ShowRun(ProcessFile run) {
    SystemInfo system = run.GetSystem();
    Console.WriteLine("run: module {0} of {1}, install status {2}, log {3}", system.INDEX, system.COUNT,
                      system.INSTALLSTATUS, Shown(system.LOG_FILE));
    for (int i = 0; i < system.COUNT; ++i)
      Console.WriteLine("{0} {1} {2}: REDAYINSTALL={3}", i == system.INDEX ? ">" : " ", i, Shown(run.GetModule(i).NAME),
                        run.GetChanges(i).REDAYINSTALL);
  }

  static int Main(string[] args) {
    if (args.Length != 1) {
      Console.Error.WriteLine("usage: Host.exe PROCESS_FILE");
      return 2;
    }
    // The texts were decoded with EscapingUtf8Encoding; writing with it
    // too puts out the file's bytes as they are, whatever the locale.
    Console.SetOut(new StreamWriter(Console.OpenStandardOutput(), EscapingUtf8Encoding.Instance) { AutoFlush = true });
    try {
      var run = new ProcessFile(args[0]);
      ShowRun(run);
      SystemInfo system = run.GetSystem();
      while (system.INDEX >= 0 && system.INDEX < system.COUNT) {
        ModuleInfo module = run.GetCurrentModule();
        Console.WriteLine("module {0} ({1}): would start {2} {3}", system.INDEX, Shown(module.NAME),
                          Shown(module.EXEPATH), Shown(module.COMMANDLINE));
        // Done: REDAYINSTALL 4 moves the run on to the next module.
        ChangeInfo changes = run.GetCurrentChanges().WithRedayinstall(4);
        run.StoreChanges(changes);
        Console.WriteLine("module {0}: stored REDAYINSTALL={1} REBOOT_COUNT={2} FIRST_REBOOT_COUNT={3}", system.INDEX,
                          changes.REDAYINSTALL, changes.REBOOT_COUNT, changes.FIRST_REBOOT_COUNT);
        system = run.GetSystem();
      }
      run.SetInstallStatus(1);
      Console.WriteLine("run finished: stored INSTALLSTATUS=1");
      ShowRun(run);
      return 0;
    } catch (IOException e) {
      Console.Error.WriteLine("host: " + e.Message);
      return 1;
    }
  }
}
