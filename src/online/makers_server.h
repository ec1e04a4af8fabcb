// The maker's web server: one host and the four addresses the program reaches on it, all plain
// http on the standard port, none with a query. The host is fixed when the program is built (the
// CMake cache variable CZ_MAKER_HOST, see the README).
#pragma once

#include <string_view>

#include "base/text.h"

namespace cz::online {

// The news page, loaded into the banner at start-up.
inline constexpr std::string_view kNewsPagePath = "/banben/gjnews.asp";
// The version endpoint, to which the version check posts its form.
inline constexpr std::string_view kVersionPath = "/banben/guanji.asp";
// The help and about pages, opened in the user's browser.
inline constexpr std::string_view kHelpPagePath = "/faq.html";
inline constexpr std::string_view kAboutPagePath = "/company/about.html";

// The host name the program was built with.
Text makerHost();
// "http://" + the host + path.
Text makerUrl(std::string_view path);

}  // namespace cz::online
