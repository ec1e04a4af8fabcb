#include "online/makers_server.h"

// Only this file sees the build's host, so a build for another host recompiles just this.
#ifndef CZ_MAKER_HOST
#error "CZ_MAKER_HOST names the maker's web server; the build defines it"
#endif

namespace cz::online {

Text makerHost() { return CZ_MAKER_HOST; }

Text makerUrl(std::string_view path) { return "http://" + makerHost() + Text(path); }

}  // namespace cz::online
