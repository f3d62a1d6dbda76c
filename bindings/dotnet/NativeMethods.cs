// SPDX-License-Identifier: MIT
// The library's nine functions and three records, named exactly as in C.
using System;
using System.Runtime.InteropServices;

namespace Varnholt {

/// <summary>A module's fixed description, from its section.</summary>
[StructLayout(LayoutKind.Sequential)]
public struct ModuleInvariableInfo {
  // Texts are bytes, so that every byte of the file arrives as it is.
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = NativeMethods.TextSize)] public byte[] GROUP;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = NativeMethods.TextSize)] public byte[] NAME;
  public int ID;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = NativeMethods.TextSize)] public byte[] HARDID;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = NativeMethods.TextSize)] public byte[] DESCRIPTION;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = NativeMethods.TextSize)] public byte[] EXEPATH;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = NativeMethods.TextSize)] public byte[] PACKETNAME;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = NativeMethods.TextSize)] public byte[] PACKETPATH;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = NativeMethods.TextSize)] public byte[] TYPE;
  public int TIMEOUT;
  public int FIRST_TIMEOUT;
  public int RESULTVALUE;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = NativeMethods.TextSize)] public byte[] LOGFILE;
  public int VERSION;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = NativeMethods.TextSize)] public byte[] COMMANDLINE;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = NativeMethods.TextSize)] public byte[] SELECTPATH;
}

/// <summary>A module's three progress counters.</summary>
[StructLayout(LayoutKind.Sequential)]
public struct ModuleChangeInfo {
  public int REBOOT_COUNT;
  public int FIRST_REBOOT_COUNT;
  public int REDAYINSTALL;
}

/// <summary>The run-wide values of section "SYSTEM".</summary>
[StructLayout(LayoutKind.Sequential)]
public struct SystemModuleInfo {
  public int INDEX;
  public int COUNT;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = NativeMethods.TextSize)] public byte[] LOG_FILE;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = NativeMethods.TextSize)] public byte[] HOTKEY;
  public int DEBUG;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = NativeMethods.TextSize)] public byte[] LANGUAGEID;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = NativeMethods.TextSize)] public byte[] RUN_BEGINTEST;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = NativeMethods.TextSize)] public byte[] RUN_ENDTEST;
  public int INSTALLSTATUS;
}

/// <summary>
/// The nine functions. Winapi is __stdcall on 32-bit Windows and the
/// platform's default elsewhere, as the header declares them. After a 0,
/// Marshal.GetLastWin32Error() gives errno (the platform's last error on
/// Windows). "varnholt" is Varnholt.dll on Windows; on Linux it names
/// libvarnholt.so.1, through the dllmap of Varnholt.Interop.dll.config under
/// Mono and through a resolver under .NET.
/// </summary>
public static class NativeMethods {
  public const int TextSize = 260;
  public const int MaxPath = 256;
  const string Library = "varnholt";

  static NativeMethods() { LibraryResolver.Register(typeof(NativeMethods).Assembly); }

  [DllImport(Library, CallingConvention = CallingConvention.Winapi, SetLastError = true, ExactSpelling = true)]
  public static extern int FileIsUse();

  [DllImport(Library, CallingConvention = CallingConvention.Winapi, SetLastError = true, ExactSpelling = true)]
  public static extern int GetCurrentModuleChangeInfo(ref ModuleChangeInfo info);

  [DllImport(Library, CallingConvention = CallingConvention.Winapi, SetLastError = true, ExactSpelling = true)]
  public static extern int GetCurrentModuleInvariableInfo(ref ModuleInvariableInfo info);

  [DllImport(Library, CallingConvention = CallingConvention.Winapi, SetLastError = true, ExactSpelling = true)]
  public static extern int GetCurrentSystemModuleInfo(ref SystemModuleInfo info);

  [DllImport(Library, CallingConvention = CallingConvention.Winapi, SetLastError = true, ExactSpelling = true)]
  public static extern int GetModuleChangeInfo(int index, ref ModuleChangeInfo info);

  [DllImport(Library, CallingConvention = CallingConvention.Winapi, SetLastError = true, ExactSpelling = true)]
  public static extern int GetModuleInvariableInfo(int index, ref ModuleInvariableInfo info);

  /// <summary>The path in the platform's single-byte encoding: the ANSI
  /// code page on Windows, UTF-8 elsewhere.</summary>
  [DllImport(Library, CallingConvention = CallingConvention.Winapi, SetLastError = true, ExactSpelling = true)]
  public static extern int LoadFile([MarshalAs(UnmanagedType.LPStr)] string path);

  /// <summary>The path as bytes, ending in a zero byte.</summary>
  [DllImport(Library, CallingConvention = CallingConvention.Winapi, SetLastError = true, ExactSpelling = true)]
  public static extern int LoadFile(byte[] path);

  [DllImport(Library, CallingConvention = CallingConvention.Winapi, SetLastError = true, ExactSpelling = true)]
  public static extern int SetCurrentModuleChangeInfo(ref ModuleChangeInfo info);

  [DllImport(Library, CallingConvention = CallingConvention.Winapi, SetLastError = true, ExactSpelling = true)]
  public static extern int SetInstallStatus(int status);
}

}  // namespace Varnholt
