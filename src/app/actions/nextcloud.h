// What the other arms need of the Nextcloud account's: the login page of a login under way
// is opened by the open-address action like any address, with the login flow's own rule.
#pragma once

#include <string>

#include "app/app_state.h"

namespace tavrin::actions {

// When `target` is the browser login's page of the login under way, it is handed to the
// desktop's opener (the flow let it through only as https, or http for an http server) and
// true is returned; otherwise nothing happens.
bool open_login_page(const AppState& state, const std::string& target);

}  // namespace tavrin::actions
