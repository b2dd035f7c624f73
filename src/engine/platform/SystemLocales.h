#pragma once
// The system's preferred languages, best first, as locale tags ("de-DE", "pt-BR", "ja"): SDL's
// preferred locales on the desktop (the LANGUAGE, LC_ALL, LC_MESSAGES and LANG settings on Linux), the
// page's navigator.languages in the browser. Empty when the system says nothing. Main thread only.

#include <string>
#include <vector>

namespace bl::platform {

std::vector<std::string> PreferredLanguages();

} // namespace bl::platform
