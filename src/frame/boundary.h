// The C boundary: what an exported function's body may throw stops here.
#pragma once

namespace varnholt::frame {

template <typename Body>
int Guarded(Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return 0;
  }
}

}  // namespace varnholt::frame
