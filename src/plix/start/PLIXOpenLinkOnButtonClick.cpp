/*
 * Passes the button's URL straight on to the application's opener.
 */
#include "plix/start/PLIXOpenLinkOnButtonClick.h"

#include "engine/core/Application.h"

namespace bl::plix {

void PLIXOpenLinkOnButtonClick::OpenLink(std::string_view url) { Application::OpenURL(url); }

} // namespace bl::plix
