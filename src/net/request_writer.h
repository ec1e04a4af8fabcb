// The request bytes, exactly as the program's servers have always received them: the same lines in
// the same order and nothing more.
#pragma once

#include <string>
#include <string_view>

#include "net/http.h"
#include "net/url.h"

namespace cz::net {

// `cookies` is the Cookie line's value, empty when no cookie applies. A GET carries no body.
std::string writeRequest(const ClientSettings& settings, Method method, const Url& url, std::string_view body,
                         std::string_view cookies);

}  // namespace cz::net
