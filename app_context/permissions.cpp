/*
 * Builds the table of which built-in host operations each window's pages may call.
 * host_permission_catalogue gives each component one allow- and one deny- permission per
 * operation. resolve_permissions passes every reference of every capability through grant, which
 * expands "default" sets recursively and records one grant per allowed operation under a
 * "component|operation" key. check_host_operation then looks that key up for a window.
 */
#include "app_context/permissions.hpp"

#include <algorithm>
#include <initializer_list>

namespace kelvaran {
namespace {

// Permission identifiers use dashes while operation names keep underscores: "emit_to" becomes
// "emit-to".
std::string dashed(std::string_view operation) {
    std::string out(operation);
    std::replace(out.begin(), out.end(), '_', '-');
    return out;
}

// A manifest with an allow- and a deny- permission per operation.
PermissionManifest manifest(std::string component, std::initializer_list<std::string_view> ops,
                            std::vector<std::string> default_set) {
    PermissionManifest result;
    result.component = std::move(component);
    result.default_set = std::move(default_set);
    // For "start_dragging" this adds "allow-start-dragging", allowing it, and
    // "deny-start-dragging", listing it under deny. A component given no operations gets no
    // permissions, so only its "default" can be referenced.
    for (const auto op : ops) {
        const std::string allow = "allow-" + dashed(op);
        const std::string deny = "deny-" + dashed(op);
        result.permissions[allow] = Permission{allow, {std::string(op)}, {}};
        result.permissions[deny] = Permission{deny, {}, {std::string(op)}};
    }
    return result;
}

// Adds the grants of one permission (or of a default set) of a capability.
Status grant(const std::map<std::string, PermissionManifest>& catalogue,
             const Capability& capability, const std::string& reference,
             std::map<std::string, std::vector<ResolvedGrant>>& allowed, int depth = 0) {
    // rfind splits at the last colon because component names contain colons:
    // "core:event:allow-emit" gives component "core:event" and identifier "allow-emit". The depth
    // limit allows "core:default" (0) → "core:event:default" (1) → "core:event:allow-listen" (2);
    // anything deeper fails.
    const auto colon = reference.rfind(':');
    if (colon == std::string::npos || depth > 2) {
        return fail("bad permission reference: " + reference);
    }
    const std::string component = reference.substr(0, colon);
    const std::string identifier = reference.substr(colon + 1);
    const auto found = catalogue.find(component);
    if (found == catalogue.end()) {
        return fail("unknown permission component: " + reference);
    }
    const PermissionManifest& manifest = found->second;
    if (identifier == "default") {
        for (const auto& member : manifest.default_set) {
            // In `core` the members are whole component sets; elsewhere, identifiers.
            const std::string nested =
                member.find(':') != std::string::npos ? member : component + ":" + member;
            // The first failing member aborts the expansion, but grants already added to `allowed`
            // stay.
            if (auto status = grant(catalogue, capability, nested, allowed, depth + 1); !status) {
                return status;
            }
        }
        return {};
    }
    const auto permission = manifest.permissions.find(identifier);
    if (permission == manifest.permissions.end()) {
        return fail("unknown permission: " + reference);
    }
    // Grants are appended, so an operation reached twice, for example through a default set and
    // explicitly, gets two grants.
    for (const auto& op : permission->second.allow) {
        allowed[operation_key(component, op)].push_back(
            ResolvedGrant{capability.identifier, capability.windows, capability.local});
    }
    return {};
}

}  // namespace

std::string operation_key(std::string_view component, std::string_view operation) {
    std::string key(component);
    key += '|';
    key += operation;
    return key;
}

std::map<std::string, PermissionManifest> host_permission_catalogue() {
    std::map<std::string, PermissionManifest> catalogue;
    // Keyed by component, so a later manifest with the same component replaces the earlier one.
    auto add = [&](PermissionManifest m) { catalogue[m.component] = std::move(m); };
    add(manifest("core", {},
                 {"core:path:default", "core:event:default", "core:window:default",
                  "core:webview:default", "core:app:default", "core:image:default",
                  "core:resources:default", "core:menu:default", "core:tray:default"}));
    add(manifest("core:event", {"emit", "emit_to", "listen", "unlisten"},
                 {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}));
    add(manifest("core:window",
                 {"start_dragging", "internal_toggle_maximize", "minimize", "maximize",
                  "unmaximize", "toggle_maximize", "close", "hide", "show", "set_focus", "set_size",
                  "set_position", "set_title"},
                 {}));
    for (const char* component : {"core:app", "core:image", "core:menu", "core:path",
                                  "core:resources", "core:tray", "core:webview"}) {
        add(manifest(component, {}, {}));
    }
    add(manifest("updater", {"check", "download", "download_and_install", "install"},
                 {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
    return catalogue;
}

Result<PermissionTable> resolve_permissions(std::map<std::string, PermissionManifest> catalogue,
                                            std::vector<Capability> capabilities) {
    PermissionTable table;
    for (const auto& capability : capabilities) {
        for (const auto& reference : capability.permissions) {
            // One bad reference fails the whole resolution, with the capability's identifier
            // prefixed to the error.
            if (auto status = grant(catalogue, capability, reference, table.allowed); !status) {
                return fail("capability " + capability.identifier + ": " + status.error());
            }
        }
    }
    // The catalogue is moved in only after the loop, because grant reads it until then.
    table.catalogue = std::move(catalogue);
    table.capabilities = std::move(capabilities);
    table.has_app_permissions = false;
    return table;
}

Result<PermissionTable> build_permission_table() {
    // Each window gets a capability named after it, allowing only listen, unlisten, emit, emit_to
    // and start_dragging.
    auto capability = [](std::string label) {
        Capability c;
        c.identifier = label;
        c.windows = {label};
        c.permissions = {"core:event:default", "core:window:allow-start-dragging"};
        return c;
    };
    return resolve_permissions(host_permission_catalogue(),
                               {capability("auth"), capability("main")});
}

Status PermissionTable::check_host_operation(std::string_view component, std::string_view operation,
                                             std::string_view window_label, bool local_page) const {
    // A call passes only when some grant lists the exact window label, the grant is local and the
    // page is local. A page that is not local is refused whatever the grants.
    const auto found = allowed.find(operation_key(component, operation));
    if (found != allowed.end()) {
        for (const auto& entry : found->second) {
            const bool window_matches = std::find(entry.windows.begin(), entry.windows.end(),
                                                  window_label) != entry.windows.end();
            if (window_matches && entry.local && local_page) {
                return {};
            }
        }
    }
    return fail(std::string(component) + "|" + std::string(operation) + " not allowed on window " +
                std::string(window_label));
}

}  // namespace kelvaran
