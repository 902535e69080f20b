// The script the desktop host injects at document start into the top frame of both views: the
// host's transport (window.__KELVARAN_IPC__ with invoke and subscribe) over the views' script
// message handler, then the application's page scripts, which build the global object on it.
#pragma once

#include <string>
#include <vector>

namespace kelvaran::host {

// The page origin of the desktop host: every page and asset is served under it.
inline constexpr const char* kAssetScheme = "kelvaran";
inline constexpr const char* kAssetHost = "app";
// The script message handler of commands and built-in operations (answered with a reply).
inline constexpr const char* kInvokeHandler = "kelvaranInvoke";
// The global function through which the host hands an event (as JSON text) to the page.
inline constexpr const char* kDeliverFunction = "__kelvaranHostDeliver";
// An element carrying this attribute starts a window move on a single left press.
inline constexpr const char* kDragRegionAttribute = "data-kelvaran-drag-region";

std::string gtk_host_script(const std::string& label, const std::vector<std::string>& page_scripts);

}  // namespace kelvaran::host
