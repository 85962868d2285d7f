// What SDL2 leaves out on X11: it writes one value into both parts of WM_CLASS, so the class
// hint is set again here with its own instance name.
#pragma once

#include <string>

namespace tavrin::platform {

// Sets WM_CLASS of an X11 window (before it is mapped, so window managers read it). Returns
// false when Xlib refuses.
bool set_x11_class_hint(void* display, unsigned long window, const std::string& instance_name,
                        const std::string& class_name);

}  // namespace tavrin::platform
