// What SDL2 leaves out on X11: it writes one value into both parts of WM_CLASS, so the class
// hint is set again here with its own instance name; and it converts the title through the
// process's locale, which mangles WM_NAME and fails to replace _NET_WM_NAME once the title holds
// a character outside it, so the title is written again here as UTF-8.
#pragma once

#include <string>

namespace tavrin::platform {

// Sets WM_CLASS of an X11 window (before it is mapped, so window managers read it). Returns
// false when Xlib refuses.
bool set_x11_class_hint(void* display, unsigned long window, const std::string& instance_name,
                        const std::string& class_name);

// Writes the UTF-8 title into _NET_WM_NAME, _NET_WM_ICON_NAME, WM_NAME and WM_ICON_NAME, all
// of type UTF8_STRING, whatever the locale. Returns false without a display or window.
bool set_x11_title(void* display, unsigned long window, const std::string& title);

}  // namespace tavrin::platform
