# SPDX-License-Identifier: MIT
# The nine exported functions, in ordinal order.
set(VARNHOLT_EXPORTS
  FileIsUse
  GetCurrentModuleChangeInfo
  GetCurrentModuleInvariableInfo
  GetCurrentSystemModuleInfo
  GetModuleChangeInfo
  GetModuleInvariableInfo
  LoadFile
  SetCurrentModuleChangeInfo
  SetInstallStatus)
