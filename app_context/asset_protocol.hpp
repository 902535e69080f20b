// The asset protocol: answers every request of both windows for the page origin from the embedded
// asset table. Both hosts (the desktop host's custom URI scheme and the browser host's loopback
// server) call AssetProtocol::serve and send the response back as it is.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app_context/app_config.hpp"
#include "app_context/asset_table.hpp"

namespace kelvaran::assets {

struct AssetResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // in sending order
    std::string body;

    // The value of the first header with this name (case-insensitive), or empty.
    std::string_view header(std::string_view name) const;
};

// The content type of an asset: by extension for ".svg", else by the content's signature, else
// by the extension of the requested path.
std::string content_type_for(std::string_view requested_path, std::string_view content);

// The type named by a path's extension (the part after its last "."); "text/html" when unknown.
std::string_view content_type_for_extension(std::string_view requested_path);

// The type named by the content's leading bytes, or empty when nothing matches.
std::string_view sniff_content_type(std::string_view content);

// The policy with the page's nonces and script hashes added to script-src and style-src.
std::string augment_content_security_policy(std::string_view policy,
                                            const std::vector<std::string>& script_nonces,
                                            const std::vector<std::string>& style_nonces,
                                            const std::vector<std::string_view>& script_hashes);

class AssetProtocol {
  public:
    // `page_origin`: the origin under which the host serves the pages (sent as
    // Access-Control-Allow-Origin), e.g. "kelvaran://app" or "http://127.0.0.1:PORT".
    AssetProtocol(const AssetTable& table, const AppConfig& config, std::string page_origin);

    // Answers a request. `path` is the request's path as sent, still percent-encoded and without
    // query or fragment; `window_label` names the window that asked ("auth", "main") and picks
    // its content security policy (every window, and a label the configuration does not know,
    // gets the application's policy). Safe to call from any thread.
    AssetResponse serve(std::string_view path, std::string_view window_label) const;

    // Decompressed entries up to this size are kept for later requests; bigger ones (media) are
    // decompressed again on each request.
    static constexpr std::size_t kMaxCachedEntryBytes = 2 * 1024 * 1024;

  private:
    Result<std::shared_ptr<const std::string>> content(const EmbeddedAsset& entry) const;
    AssetResponse error_response(std::string text) const;

    const AssetTable& table_;
    std::map<std::string, std::string, std::less<>> window_policies_;
    std::string policy_;
    std::string page_origin_;
    mutable std::shared_mutex cache_mutex_;
    mutable std::unordered_map<std::size_t, std::shared_ptr<const std::string>>
        cache_;  // by offset
};

// Steps 1 and 2 of resolving a request: drop one trailing "/", percent-decode, then "index.html"
// for an empty path, else remove one leading "/".
std::string normalize_request_path(std::string_view path);

}  // namespace kelvaran::assets
