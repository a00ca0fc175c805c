// A colour of a page model (red, green, blue 0..255); the renderers map it to their own colour type.
#pragma once

namespace df {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

}  // namespace df
