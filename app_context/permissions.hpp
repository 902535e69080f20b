// Which of the host's built-in operations each window's pages may call. Both windows get the four
// event operations and the start of a window drag, nothing else; the application's own commands
// are not filtered per window.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "utils/result.hpp"

namespace kelvaran {

// One permission of a component: "allow-start-dragging" allows the operation start_dragging.
struct Permission {
    std::string identifier;
    std::vector<std::string> allow;  // operation names
    std::vector<std::string> deny;
};

struct PermissionManifest {
    std::string component;                 // "core:event", "updater", ...
    std::vector<std::string> default_set;  // identifiers; in `core`, whole component sets
    std::map<std::string, Permission> permissions;
};

struct Capability {
    std::string identifier;
    std::vector<std::string> windows;      // exact label patterns
    std::vector<std::string> webviews;     // none
    std::vector<std::string> permissions;  // "component:identifier", e.g. "core:event:allow-emit"
    bool local = true;                     // applies to the pages the host serves itself
    std::vector<std::string> remote_urls;  // none
};

struct ResolvedGrant {
    std::string capability;
    std::vector<std::string> windows;
    bool local = true;
};

struct PermissionTable {
    std::map<std::string, PermissionManifest> catalogue;  // by component
    std::vector<Capability> capabilities;                 // "auth", then "main"
    // Operation key ("core:event|listen") to its grants, in capability order.
    std::map<std::string, std::vector<ResolvedGrant>> allowed;
    bool has_app_permissions = false;  // the application's commands carry no per-window check

    // Whether a page of the window may call the built-in operation; the refusal names it.
    Status check_host_operation(std::string_view component, std::string_view operation,
                                std::string_view window_label, bool local_page) const;
};

// "core:event" + "listen" → "core:event|listen".
std::string operation_key(std::string_view component, std::string_view operation);

// The host's catalogue of built-in operations this program uses or refuses.
std::map<std::string, PermissionManifest> host_permission_catalogue();

// Resolves the capabilities against the catalogue; an unknown permission is an error.
Result<PermissionTable> resolve_permissions(std::map<std::string, PermissionManifest> catalogue,
                                            std::vector<Capability> capabilities);

// The program's table: the "auth" and "main" capabilities over the host catalogue.
Result<PermissionTable> build_permission_table();

}  // namespace kelvaran
