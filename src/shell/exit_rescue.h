// What an exit that skips the orderly shutdown (the surface cannot come back after a resume)
// still does for the user's work: pages whose save is still pending, typically because the
// flush on suspend failed, are written as recovery copies before the process ends.
#pragma once

#include "autosave/autosave.h"

namespace tavrin {

// Recovery copies of the pending pages ("[Autosave] Recovery copy: {path}" each); nothing when
// none is pending. True when nothing pending is left uncopied.
bool rescue_pending_pages(Autosave& autosave);

}  // namespace tavrin
