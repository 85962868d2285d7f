/*
 * Returns the version as a string literal, valid for the whole run.
 */
#include "base/version.h"

namespace tavrin {

const char* program_version() { return "0.1.0"; }

}  // namespace tavrin
