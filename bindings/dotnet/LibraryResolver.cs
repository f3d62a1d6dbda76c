// SPDX-License-Identifier: MIT
// Under .NET on Linux a DllImport name is tried as "libNAME.so" and "NAME",
// never with a version, and a machine with only the runtime package has
// libvarnholt.so.1 alone. .NET (Core 3 and later) lets an assembly resolve
// its own imports; Mono has no such hook and reads the dllmap of
// Varnholt.Interop.dll.config instead, and Windows finds Varnholt.dll by
// its own search. The hook is reached by reflection, so that one assembly,
// built against the .NET Framework profile, serves all three.
using System;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Varnholt {

static class LibraryResolver {
  static MethodInfo tryLoad;

  internal static void Register(Assembly assembly) {
    Type nativeLibrary = Type.GetType("System.Runtime.InteropServices.NativeLibrary");
    Type resolver = Type.GetType("System.Runtime.InteropServices.DllImportResolver");
    if (nativeLibrary == null || resolver == null || Environment.OSVersion.Platform == PlatformID.Win32NT)
      return;
    tryLoad = nativeLibrary.GetMethod("TryLoad", new[] {
      typeof(string), typeof(Assembly), typeof(DllImportSearchPath?), typeof(IntPtr).MakeByRefType() });
    MethodInfo resolve = typeof(LibraryResolver).GetMethod("Resolve", BindingFlags.NonPublic | BindingFlags.Static);
    nativeLibrary.GetMethod("SetDllImportResolver")
        .Invoke(null, new object[] { assembly, Delegate.CreateDelegate(resolver, resolve) });
  }

  // IntPtr.Zero hands the name back to the default search.
  static IntPtr Resolve(string name, Assembly assembly, DllImportSearchPath? searchPath) {
    string file = name == "varnholt" ? "libvarnholt.so.1" : name == "libc" ? "libc.so.6" : null;
    if (file == null) return IntPtr.Zero;
    object[] arguments = { file, assembly, searchPath, IntPtr.Zero };
    return (bool)tryLoad.Invoke(null, arguments) ? (IntPtr)arguments[3] : IntPtr.Zero;
  }
}

}  // namespace Varnholt
