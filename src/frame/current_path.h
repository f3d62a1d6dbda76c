/* SPDX-License-Identifier: MIT */
// The library's one piece of state: the path of the process file.
#pragma once

namespace varnholt::frame {

// The path taken by the last accepted LoadFile; empty until then.
const char* CurrentPath();

}  // namespace varnholt::frame
