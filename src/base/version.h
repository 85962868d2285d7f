#pragma once

namespace tavrin {

// The program's version as shown in the banner and compared by the updater.
const char* program_version();

}  // namespace tavrin
