// Pixels laid out in bit fields (BMP files' 16- and 32-bit rows, the
// device's 16- and 32-bit surfaces), one channel at a time.
#pragma once

#include <cstdint>

namespace d3dx9 {

// One channel of a bit-field pixel, widened or narrowed to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0, bits = 0;

  // False for a mask whose bits are not one run.
  bool Set(uint32_t m) {
    mask = m;
    shift = bits = 0;
    if (!m) return true;
    while (!((m >> shift) & 1)) ++shift;
    const uint32_t run = m >> shift;
    while (bits < 32 && ((run >> bits) & 1)) ++bits;
    return bits == 32 || (run >> bits) == 0;
  }
  uint32_t Get(uint32_t v) const {
    if (!bits) return 0;
    const uint32_t c = (v & mask) >> shift;
    if (bits >= 8) return c >> (bits - 8);
    // Narrow channels repeat their bits: 5-bit abcde becomes abcdeabc.
    uint32_t r = 0;
    int filled = 0;
    while (filled < 8) {
      r = (r << bits) | c;
      filled += bits;
    }
    return r >> (filled - 8);
  }
};

}  // namespace d3dx9
