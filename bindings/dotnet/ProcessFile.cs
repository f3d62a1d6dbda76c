// SPDX-License-Identifier: MIT
// A process file as plain immutable values.
using System;
using System.ComponentModel;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Varnholt {

/// <summary>A module's fixed description: ModuleInvariableInfo, decoded.</summary>
public sealed class ModuleInfo {
  public string GROUP { get; private set; }
  public string NAME { get; private set; }
  public int ID { get; private set; }
  public string HARDID { get; private set; }
  public string DESCRIPTION { get; private set; }
  public string EXEPATH { get; private set; }
  public string PACKETNAME { get; private set; }
  public string PACKETPATH { get; private set; }
  public string TYPE { get; private set; }
  public int TIMEOUT { get; private set; }
  public int FIRST_TIMEOUT { get; private set; }
  public int RESULTVALUE { get; private set; }
  public string LOGFILE { get; private set; }
  public int VERSION { get; private set; }
  public string COMMANDLINE { get; private set; }
  public string SELECTPATH { get; private set; }

  internal ModuleInfo(ModuleInvariableInfo r, Func<byte[], string> text) {
    GROUP = text(r.GROUP);
    NAME = text(r.NAME);
    ID = r.ID;
    HARDID = text(r.HARDID);
    DESCRIPTION = text(r.DESCRIPTION);
    EXEPATH = text(r.EXEPATH);
    PACKETNAME = text(r.PACKETNAME);
    PACKETPATH = text(r.PACKETPATH);
    TYPE = text(r.TYPE);
    TIMEOUT = r.TIMEOUT;
    FIRST_TIMEOUT = r.FIRST_TIMEOUT;
    RESULTVALUE = r.RESULTVALUE;
    LOGFILE = text(r.LOGFILE);
    VERSION = r.VERSION;
    COMMANDLINE = text(r.COMMANDLINE);
    SELECTPATH = text(r.SELECTPATH);
  }
}

/// <summary>A module's progress counters: ModuleChangeInfo.</summary>
public sealed class ChangeInfo {
  public int REBOOT_COUNT { get; private set; }
  public int FIRST_REBOOT_COUNT { get; private set; }
  public int REDAYINSTALL { get; private set; }

  public ChangeInfo(int rebootCount, int firstRebootCount, int redayinstall) {
    REBOOT_COUNT = rebootCount;
    FIRST_REBOOT_COUNT = firstRebootCount;
    REDAYINSTALL = redayinstall;
  }

  internal ChangeInfo(ModuleChangeInfo r) : this(r.REBOOT_COUNT, r.FIRST_REBOOT_COUNT, r.REDAYINSTALL) {}

  /// <summary>These counters with REDAYINSTALL replaced.</summary>
  public ChangeInfo WithRedayinstall(int redayinstall) {
    return new ChangeInfo(REBOOT_COUNT, FIRST_REBOOT_COUNT, redayinstall);
  }

  internal ModuleChangeInfo ToRecord() {
    return new ModuleChangeInfo {
      REBOOT_COUNT = REBOOT_COUNT, FIRST_REBOOT_COUNT = FIRST_REBOOT_COUNT, REDAYINSTALL = REDAYINSTALL };
  }
}

/// <summary>The run-wide record: SystemModuleInfo, decoded.</summary>
public sealed class SystemInfo {
  public int INDEX { get; private set; }
  public int COUNT { get; private set; }
  public string LOG_FILE { get; private set; }
  public string HOTKEY { get; private set; }
  public int DEBUG { get; private set; }
  public string LANGUAGEID { get; private set; }
  public string RUN_BEGINTEST { get; private set; }
  public string RUN_ENDTEST { get; private set; }
  public int INSTALLSTATUS { get; private set; }

  /// <summary>Whether the index has moved past the last module.</summary>
  public bool Finished { get { return INDEX >= COUNT; } }

  internal SystemInfo(SystemModuleInfo r, Func<byte[], string> text) {
    INDEX = r.INDEX;
    COUNT = r.COUNT;
    LOG_FILE = text(r.LOG_FILE);
    HOTKEY = text(r.HOTKEY);
    DEBUG = r.DEBUG;
    LANGUAGEID = text(r.LANGUAGEID);
    RUN_BEGINTEST = text(r.RUN_BEGINTEST);
    RUN_ENDTEST = text(r.RUN_ENDTEST);
    INSTALLSTATUS = r.INSTALLSTATUS;
  }
}

/// <summary>
/// One process file, read and written through the library. The library
/// keeps one current path for the whole process, so every operation takes
/// one process-wide lock and calls LoadFile with this object's path first:
/// two objects, in any threads, never read or write each other's file.
/// Texts are decoded with the encoding given, by default
/// EscapingUtf8Encoding, which keeps every byte. Where the library returns
/// 0, an IOException is thrown whose HResult is the error code (errno; the
/// platform's last error on Windows). On Linux a read of a file that cannot
/// be read throws as well, where the library gives defaults: a
/// FileNotFoundException for ENOENT, else an IOException whose HResult is
/// errno; a missing section or key still reads as its default. With
/// missingAsDefaults, and on Windows, whose profile functions do not say
/// whether the file could be read, such a file reads as defaults.
/// </summary>
public sealed class ProcessFile {
  static readonly object Lock = new object();
  static readonly bool Windows = Environment.OSVersion.Platform == PlatformID.Win32NT;
  const int NoSuchFile = 2;  // ENOENT
  readonly Encoding encoding;
  readonly bool readsSayWhy;

  /// <summary>The path as given; the library receives it in the platform's
  /// single-byte encoding.</summary>
  public string Path { get; private set; }

  public ProcessFile(string path, Encoding encoding = null) : this(path, encoding, false) {}

  /// <summary>With missingAsDefaults, a file that cannot be read reads as
  /// defaults, as the library gives them.</summary>
  public ProcessFile(string path, Encoding encoding, bool missingAsDefaults) {
    if (path == null) throw new ArgumentNullException("path");
    if (path.IndexOf('\0') >= 0) throw new ArgumentException("the path holds a zero character", "path");
    Path = path;
    this.encoding = encoding ?? EscapingUtf8Encoding.Instance;
    readsSayWhy = !missingAsDefaults && !Windows;
    lock (Lock) Load();
  }

  public SystemInfo GetSystem() {
    var record = new SystemModuleInfo();
    Read(() => NativeMethods.GetCurrentSystemModuleInfo(ref record));
    return new SystemInfo(record, Text);
  }

  public ModuleInfo GetModule(int index) {
    var record = new ModuleInvariableInfo();
    Read(() => NativeMethods.GetModuleInvariableInfo(index, ref record));
    return new ModuleInfo(record, Text);
  }

  public ChangeInfo GetChanges(int index) {
    var record = new ModuleChangeInfo();
    Read(() => NativeMethods.GetModuleChangeInfo(index, ref record));
    return new ChangeInfo(record);
  }

  public ModuleInfo GetCurrentModule() {
    var record = new ModuleInvariableInfo();
    Read(() => NativeMethods.GetCurrentModuleInvariableInfo(ref record));
    return new ModuleInfo(record, Text);
  }

  public ChangeInfo GetCurrentChanges() {
    var record = new ModuleChangeInfo();
    Read(() => NativeMethods.GetCurrentModuleChangeInfo(ref record));
    return new ChangeInfo(record);
  }

  /// <summary>Stores the current module's counters; INDEX moves on when
  /// REDAYINSTALL is 4, or 3 with both reboot counters 0.</summary>
  public void StoreChanges(ChangeInfo changes) {
    if (changes == null) throw new ArgumentNullException("changes");
    ModuleChangeInfo record = changes.ToRecord();
    Call(() => NativeMethods.SetCurrentModuleChangeInfo(ref record));
  }

  /// <summary>Stores INSTALLSTATUS in SYSTEM.</summary>
  public void SetInstallStatus(int status) {
    Call(() => NativeMethods.SetInstallStatus(status));
  }

  public override string ToString() { return "ProcessFile(" + Path + ")"; }

  void Load() {
    if (NativeMethods.LoadFile(Path) == 0)
      throw new PathTooLongException(Path + ": the library takes paths of up to " + NativeMethods.MaxPath + " bytes");
  }

  // Runs one call of the library on this object's file.
  void Call(Func<int> function, bool read = false) {
    // A reader returns 1 even when the file cannot be read; the engine then
    // sets errno and otherwise leaves it as it was, so an errno cleared
    // before the call says afterwards whether the file was read.
    bool check = read && readsSayWhy;
    lock (Lock) {
      Load();
      if (check) Marshal.WriteInt32(ErrnoLocation(), 0);
      bool done = function() != 0;
      int code = Marshal.GetLastWin32Error();
      if (done && !(check && code != 0)) return;
      if (check && code == NoSuchFile) throw new FileNotFoundException(Path + ": " + Describe(code), Path);
      throw new IOException(Path + ": " + Describe(code), code);
    }
  }

  void Read(Func<int> function) { Call(function, true); }

  string Text(byte[] field) {
    int length = Array.IndexOf(field, (byte)0);
    return encoding.GetString(field, 0, length < 0 ? field.Length : length);
  }

  [DllImport("libc", EntryPoint = "strerror")]
  static extern IntPtr StrError(int code);

  [DllImport("libc", EntryPoint = "__errno_location")]
  static extern IntPtr ErrnoLocation();

  static string Describe(int code) {
    if (Windows) return new Win32Exception(code).Message;
    return Marshal.PtrToStringAnsi(StrError(code));
  }
}

}  // namespace Varnholt
