/*
 * Writes window properties directly through Xlib for a window that was created elsewhere. Both
 * functions take the display as an untyped pointer, refuse a null display or a zero window, and
 * flush, so the requests leave at once instead of waiting in Xlib's buffer.
 */
#include "platform/x11_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace tavrin::platform {

bool set_x11_class_hint(void* display, unsigned long window, const std::string& instance_name,
                        const std::string& class_name) {
  if (display == nullptr || window == 0) return false;
  auto* dpy = static_cast<Display*>(display);
  XClassHint* hint = XAllocClassHint();
  if (hint == nullptr) return false;
  // Xlib takes non-const strings but does not keep them.
  std::vector<char> name(instance_name.begin(), instance_name.end());
  // XClassHint takes C strings, so the terminator is added by hand.
  name.push_back('\0');
  std::vector<char> cls(class_name.begin(), class_name.end());
  cls.push_back('\0');
  hint->res_name = name.data();
  hint->res_class = cls.data();
  XSetClassHint(dpy, static_cast<::Window>(window), hint);
  // Frees only the structure; the two strings belong to the vectors.
  XFree(hint);
  XFlush(dpy);
  return true;
}

bool set_x11_title(void* display, unsigned long window, const std::string& title) {
  if (display == nullptr || window == 0) return false;
  auto* dpy = static_cast<Display*>(display);
  const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
  for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME", "WM_NAME", "WM_ICON_NAME"}) {
    // Format 8 with an explicit length: the count is in bytes, not characters, and no terminator
    // is stored.
    XChangeProperty(dpy, static_cast<::Window>(window), XInternAtom(dpy, name, False), utf8, 8, PropModeReplace, bytes,
                    static_cast<int>(title.size()));
  }
  XFlush(dpy);
  return true;
}

}  // namespace tavrin::platform
