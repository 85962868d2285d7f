// The toolkit's header and the interface's records the display layer's files build on.
#pragma once
#include <imgui.h>

#include "interface/ui_state.h"
#include "settings/ui_settings.h"
#include "ui/style.h"
#include "ui/widgets.h"
