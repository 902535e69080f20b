// The script the desktop host injects at document start into the top frame of both views: it
// defines the host's global object (window.__KELVARAN_HOST__ with label, core.invoke and
// event.listen, the same as the browser host gives) over the views' script message handlers,
// and starts a native window move from the pages' drag regions.
#pragma once

#include <string>

namespace kelvaran::host {

// The page origin of the desktop host: every page and asset is served under it.
inline constexpr const char* kAssetScheme = "kelvaran";
inline constexpr const char* kAssetHost = "app";
// Script message handlers: commands (answered with a reply) and the start of a window move.
inline constexpr const char* kInvokeHandler = "kelvaranInvoke";
inline constexpr const char* kDragHandler = "kelvaranDrag";
// The global function through which the host hands an event (as JSON text) to the page.
inline constexpr const char* kDeliverFunction = "__kelvaranHostDeliver";
// An element carrying this attribute starts a window move on a single left press.
inline constexpr const char* kDragRegionAttribute = "data-kelvaran-drag-region";

std::string gtk_host_script(const std::string& label);

}  // namespace kelvaran::host
