// The drawing types that window-related interfaces pass through: a device
// context and a rectangle. Drawing itself belongs to the GUI toolkit layer;
// here the types are only carried from a host window to whoever paints.
#pragma once

#include <cstdint>

#include "platform/winmsg/window_types.h"

namespace platform {

// A drawing surface handed to a painter for the length of one call. Opaque:
// the toolkit layer defines what it points at.
struct device_context;
typedef device_context* HDC;

// A rectangle in window coordinates; right and bottom lie outside it.
struct RECT {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

}  // namespace platform
