// SPDX-License-Identifier: MIT
// The C# binding under Mono: its records against the C compiler's table,
// field by field, the nine functions, and the ProcessFile layer.
//   mono BindingTest.exe LAYOUT_TABLE EXAMPLE
using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using Varnholt;

static class BindingTest {
  static int failures;

  static void Check(bool condition, string what) {
    if (condition) return;
    Console.Error.WriteLine("FAILED: " + what);
    ++failures;
  }

  static void Equal<T>(T expected, T actual, string what) {
    Check(EqualityComparer<T>.Default.Equals(expected, actual),
          what + ": expected " + expected + ", got " + actual);
  }

  static void Throws<E>(Action action, string what, Func<E, bool> accept = null) where E : Exception {
    try {
      action();
      Check(false, what + ": no " + typeof(E).Name);
    } catch (E e) {
      Check(e.GetType() == typeof(E) && (accept == null || accept(e)), what + ": " + e);
    }
  }

  // The size of a field as its marshalling declares it.
  static int FieldSize(FieldInfo field) {
    if (field.FieldType == typeof(int)) return Marshal.SizeOf(typeof(int));
    var marshal = (MarshalAsAttribute)field.GetCustomAttributes(typeof(MarshalAsAttribute), false).Single();
    Check(field.FieldType == typeof(byte[]) && marshal.Value == UnmanagedType.ByValArray, field.Name + " is a byte array");
    return marshal.SizeConst;
  }

  static void Layout(string table) {
    Type record = null;
    var expected = new Dictionary<Type, List<string>>();
    foreach (string line in File.ReadAllLines(table)) {
      string[] parts = line.Split(' ');
      string[] name = parts[0].Split('.');
      if (name.Length == 1) {
        record = typeof(NativeMethods).Assembly.GetType("Varnholt." + name[0], true);
        expected[record] = new List<string>();
        Equal(int.Parse(parts[1]), Marshal.SizeOf(record), name[0] + " size");
        continue;
      }
      expected[record].Add(name[1]);
      FieldInfo field = record.GetField(name[1]);
      Check(field != null, parts[0] + " exists");
      if (field == null) continue;
      Equal(int.Parse(parts[1]), (int)Marshal.OffsetOf(record, name[1]), parts[0] + " offset");
      Equal(int.Parse(parts[2]), FieldSize(field), parts[0] + " size");
    }
    Equal(3, expected.Count, "records in the table");
    foreach (var pair in expected)
      Equal(string.Join(" ", pair.Value), string.Join(" ", pair.Key.GetFields().Select(f => f.Name)),
            pair.Key.Name + " fields in order");
  }

  static string Text(byte[] field) {
    return Encoding.ASCII.GetString(field, 0, Array.IndexOf(field, (byte)0));
  }

  static byte[] Zero(string path) { return Encoding.UTF8.GetBytes(path + "\0"); }

  static void NineFunctions(string path) {
    Equal(1, NativeMethods.FileIsUse(), "FileIsUse");
    Equal(1, NativeMethods.LoadFile(path), "LoadFile");

    // Records as `new` gives them, with no arrays, are filled all the same.
    var system = new SystemModuleInfo();
    Equal(1, NativeMethods.GetCurrentSystemModuleInfo(ref system), "GetCurrentSystemModuleInfo");
    Equal("4 10 C:\\Setup\\Logs\\rollout.log F12 0409", system.INDEX + " " + system.COUNT + " " +
          Text(system.LOG_FILE) + " " + Text(system.HOTKEY) + " " + Text(system.LANGUAGEID), "SYSTEM");

    var module = new ModuleInvariableInfo();
    Equal(1, NativeMethods.GetModuleInvariableInfo(3, ref module), "GetModuleInvariableInfo");
    Equal("Database client MSI 210 19", Text(module.NAME) + " " + Text(module.TYPE) + " " + module.ID + " " +
          module.VERSION, "module 3");
    Equal(1, NativeMethods.GetCurrentModuleInvariableInfo(ref module), "GetCurrentModuleInvariableInfo");
    Equal("Office suite C:\\Setup\\Select\\office", Text(module.NAME) + " " + Text(module.SELECTPATH), "module 4");

    var changes = new ModuleChangeInfo();
    Equal(1, NativeMethods.GetModuleChangeInfo(1, ref changes), "GetModuleChangeInfo");
    Equal("1 0 4", changes.REBOOT_COUNT + " " + changes.FIRST_REBOOT_COUNT + " " + changes.REDAYINSTALL, "module 1's counters");
    Equal(1, NativeMethods.GetCurrentModuleChangeInfo(ref changes), "GetCurrentModuleChangeInfo");
    Equal("1 1 1", changes.REBOOT_COUNT + " " + changes.FIRST_REBOOT_COUNT + " " + changes.REDAYINSTALL, "module 4's counters");

    changes = new ModuleChangeInfo { REDAYINSTALL = 4 };
    Equal(1, NativeMethods.SetCurrentModuleChangeInfo(ref changes), "SetCurrentModuleChangeInfo");
    Check(NativeMethods.SetInstallStatus(-7) != 0, "SetInstallStatus");
    Equal(1, NativeMethods.GetCurrentSystemModuleInfo(ref system), "GetCurrentSystemModuleInfo");
    Equal("5 -7", system.INDEX + " " + system.INSTALLSTATUS, "INDEX moved on, INSTALLSTATUS stored");
    Equal(1, NativeMethods.GetModuleChangeInfo(4, ref changes), "GetModuleChangeInfo");
    Equal("0 0 4", changes.REBOOT_COUNT + " " + changes.FIRST_REBOOT_COUNT + " " + changes.REDAYINSTALL, "stored counters");

    // The path as bytes; an overlong one is refused and the path stays.
    Equal(1, NativeMethods.LoadFile(Zero(path)), "LoadFile of bytes");
    Equal(0, NativeMethods.LoadFile(new string('x', NativeMethods.MaxPath + 1)), "LoadFile of 257 characters");
    Equal(1, NativeMethods.GetCurrentSystemModuleInfo(ref system), "GetCurrentSystemModuleInfo");
    Equal(5, system.INDEX, "the path stayed");
  }

  static void Friendly(string path, string folder) {
    var run = new ProcessFile(path);
    SystemInfo system = run.GetSystem();
    Equal("4 10 0 C:\\Setup\\Logs\\rollout.log|F12|0409|C:\\Setup\\Tools\\precheck.exe /quiet|" +
          "C:\\Setup\\Tools\\postcheck.exe /report C:\\Setup\\Logs\\post.txt 0 False",
          system.INDEX + " " + system.COUNT + " " + system.DEBUG + " " + system.LOG_FILE + "|" + system.HOTKEY +
          "|" + system.LANGUAGEID + "|" + system.RUN_BEGINTEST + "|" + system.RUN_ENDTEST + " " +
          system.INSTALLSTATUS + " " + system.Finished, "GetSystem");
    ModuleInfo office = run.GetCurrentModule();
    Equal("Office suite|C:\\Setup\\Packets\\office\\setup.exe|EXE|3600|5400",
          office.NAME + "|" + office.EXEPATH + "|" + office.TYPE + "|" + office.TIMEOUT + "|" + office.FIRST_TIMEOUT,
          "GetCurrentModule");
    Equal(office.COMMANDLINE, run.GetModule(4).COMMANDLINE, "GetModule");
    Equal("||0", run.GetModule(42).NAME + "|" + run.GetModule(42).GROUP + "|" + run.GetModule(42).ID, "a module without a section");
    ChangeInfo changes = run.GetCurrentChanges();
    Equal("1 1 1", changes.REBOOT_COUNT + " " + changes.FIRST_REBOOT_COUNT + " " + changes.REDAYINSTALL, "GetCurrentChanges");
    Equal(4, run.GetChanges(1).REDAYINSTALL, "GetChanges");

    run.StoreChanges(new ChangeInfo(2, 1, 3));
    Equal("2 1 3 4", run.GetChanges(4).REBOOT_COUNT + " " + run.GetChanges(4).FIRST_REBOOT_COUNT + " " +
          run.GetChanges(4).REDAYINSTALL + " " + run.GetSystem().INDEX, "stored without moving on");
    for (int i = 4; i < 10; ++i) run.StoreChanges(run.GetCurrentChanges().WithRedayinstall(4));
    run.SetInstallStatus(3);
    system = run.GetSystem();
    Equal("10 3 True", system.INDEX + " " + system.INSTALLSTATUS + " " + system.Finished, "the run finished");

    // Failures carry errno; the missing folder stays missing.
    string missing = Path.Combine(folder, "missing", "run.ini");
    Throws<IOException>(() => new ProcessFile(missing).SetInstallStatus(1), "a missing folder",
                        e => e.HResult == 2 && e.Message == missing + ": No such file or directory");
    Throws<IOException>(() => new ProcessFile(missing).StoreChanges(new ChangeInfo(0, 0, 4)), "a missing folder",
                        e => e.HResult == 2);
    Throws<IOException>(() => new ProcessFile(folder).SetInstallStatus(1), "a folder", e => e.HResult == 21);
    Check(!Directory.Exists(Path.Combine(folder, "missing")), "nothing created");
    Throws<PathTooLongException>(() => new ProcessFile("/" + new string('x', 256)), "a 257-character path");
    Throws<ArgumentException>(() => new ProcessFile(path + "\0other"), "a zero character in the path");
    Throws<ArgumentNullException>(() => run.StoreChanges(null), "no counters");
  }

  // Each reader of the friendly layer, by name.
  static readonly Dictionary<string, Action<ProcessFile>> Reads = new Dictionary<string, Action<ProcessFile>> {
    { "GetSystem", run => run.GetSystem() },
    { "GetModule", run => run.GetModule(0) },
    { "GetChanges", run => run.GetChanges(0) },
    { "GetCurrentModule", run => run.GetCurrentModule() },
    { "GetCurrentChanges", run => run.GetCurrentChanges() },
  };

  // A file that cannot be read throws from every reader, unless it is to
  // read as defaults; an earlier failure's errno is not taken for a read's.
  static void Unreadable(string folder, string example) {
    string missing = Path.Combine(folder, "missing.ini");
    string utf16 = Path.Combine(folder, "utf16.ini");
    File.WriteAllBytes(utf16, new byte[] { 0xFF, 0xFE, 0x5B, 0, 0x53, 0, 0x5D, 0 });
    foreach (var read in Reads) {
      Throws<FileNotFoundException>(() => read.Value(new ProcessFile(missing)), read.Key + " of a missing file",
                                    e => e.FileName == missing && e.Message == missing + ": No such file or directory");
      Throws<IOException>(() => read.Value(new ProcessFile(folder)), read.Key + " of a folder", e => e.HResult == 21);
      Throws<IOException>(() => read.Value(new ProcessFile(utf16)), read.Key + " of UTF-16", e => e.HResult == 84);
      foreach (string path in new[] { missing, folder, utf16 }) read.Value(new ProcessFile(path, null, true));
    }
    var defaults = new ProcessFile(missing, null, true);
    Equal("0 0 ||0", defaults.GetSystem().INDEX + " " + defaults.GetSystem().COUNT + " " + defaults.GetModule(3).NAME +
          "|" + defaults.GetModule(3).EXEPATH + "|" + defaults.GetChanges(3).REDAYINSTALL, "defaults");
    Throws<IOException>(() => new ProcessFile(Path.Combine(folder, "none", "run.ini")).SetInstallStatus(1),
                        "a write into a missing folder", e => e.HResult == 2);
    string empty = Path.Combine(folder, "empty.ini");
    File.WriteAllBytes(empty, new byte[0]);
    foreach (var read in Reads) {
      read.Value(new ProcessFile(example));
      read.Value(new ProcessFile(empty));
    }
  }

  static void Decoding(string folder) {
    string path = Path.Combine(folder, "bytes.ini");
    byte[] name = { 0x63, 0x61, 0x66, 0xC3, 0xA9, 0x20, 0xFF, 0xED, 0xA0, 0x80 };
    File.WriteAllBytes(path, Encoding.ASCII.GetBytes("[SYSTEM]\nINDEX=0\n[0]\nNAME=").Concat(name).ToArray());
    string escaped = new ProcessFile(path).GetCurrentModule().NAME;
    Equal("caf\u00e9 \udcff\udced\udca0\udc80", escaped, "the default decoding");
    Equal(Convert.ToBase64String(name), Convert.ToBase64String(EscapingUtf8Encoding.Instance.GetBytes(escaped)),
          "the bytes back");
    Equal("caf\u00c3\u00a9 \u00ff\u00ed\u00a0\u0080", new ProcessFile(path, Encoding.GetEncoding("iso-8859-1")).GetModule(0).NAME,
          "a chosen decoding");
    string other = "\U0001F600 a\u00e9";
    Equal(other, EscapingUtf8Encoding.Instance.GetString(EscapingUtf8Encoding.Instance.GetBytes(other)), "UTF-8 round trip");
    Throws<ArgumentException>(() => EscapingUtf8Encoding.Instance.GetBytes("\ud800"), "a lone surrogate that is no byte");
  }

  static void TwoFilesInThreads(string folder) {
    var files = new Dictionary<int, ProcessFile>();
    foreach (int count in new[] { 3, 7 }) {
      string path = Path.Combine(folder, "run" + count + ".ini");
      File.WriteAllText(path, "[SYSTEM]\nCOUNT=" + count + "\n[0]\nNAME=run " + count + "\n");
      files[count] = new ProcessFile(path);
    }
    int wrong = 0;
    var threads = new[] { 3, 7, 3, 7 }.Select(count => new Thread(() => {
      for (int i = 0; i < 300; ++i)
        if (files[count].GetSystem().COUNT != count || files[count].GetModule(0).NAME != "run " + count)
          Interlocked.Increment(ref wrong);
    })).ToList();
    threads.ForEach(t => t.Start());
    threads.ForEach(t => t.Join());
    Equal(0, wrong, "reads of the other file");
  }

  static int Main(string[] args) {
    string folder = Path.Combine(Path.GetTempPath(), "varnholt-dotnet-" + Guid.NewGuid());
    Directory.CreateDirectory(folder);
    try {
      Layout(args[0]);
      foreach (Action<string> test in new Action<string>[] { NineFunctions, p => Friendly(p, folder) }) {
        string path = Path.Combine(folder, "run.ini");
        File.Copy(args[1], path, true);
        test(path);
      }
      Unreadable(folder, args[1]);
      Decoding(folder);
      TwoFilesInThreads(folder);
    } finally {
      Directory.Delete(folder, true);
    }
    Console.WriteLine(failures == 0 ? "passed" : failures + " failed");
    return failures == 0 ? 0 : 1;
  }
}
