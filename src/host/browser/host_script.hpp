// The script the browser host puts first into every page: the host's transport
// (window.__KELVARAN_IPC__ with invoke and subscribe, over the loopback routes), followed by the
// application's page scripts, which build the global object on it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kelvaran::host {

// pages: page path ("/auth.html") -> window label ("auth").
std::string browser_host_script(const std::map<std::string, std::string>& pages,
                                const std::vector<std::string>& page_scripts);

}  // namespace kelvaran::host
