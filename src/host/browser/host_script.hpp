// The script the browser host puts first into every page: it defines the host's global object
// (window.__KELVARAN_HOST__ with core.invoke and event.listen) over the loopback routes.
#pragma once

#include <map>
#include <string>

namespace kelvaran::host {

// pages: page path ("/auth.html") -> window label ("auth").
std::string browser_host_script(const std::map<std::string, std::string>& pages);

}  // namespace kelvaran::host
