/*
 * Assembles the read-only AppContext from the built-in configuration and adds what AppConfig
 * lacks: a generated window icon and the page scripts that build each page's host object.
 * build_app_context checks the version string, then the development-server address, then builds
 * the permission table, and returns the first failure with a prefix naming the part before storing
 * the assets, icon, package info, permissions and scripts. The two page scripts form a pair: the
 * first defines the global object from the transport, the second adds the updater operations and
 * freezes it, so they must be injected in that order.
 */
#include "app_context/app_context.hpp"

#include <cstdlib>

namespace kelvaran {
namespace {

// Side length in pixels; the buffer built below holds 32 × 32 × 4 = 4096 bytes.
constexpr std::uint32_t kIconSize = 32;

// Defines the host object from the host's transport: invoke, the event operations (checked by
// the host against the permission table) and the drag-region handling. The object is frozen
// by the updater's script, which adds its member last.
constexpr std::string_view kGlobalObjectScript = R"js((function () {
  "use strict";
  var ipc = window.__KELVARAN_IPC__;
  try { delete window.__KELVARAN_IPC__; } catch (_) {}
  if (!ipc || typeof ipc.invoke !== "function" || typeof ipc.subscribe !== "function") return;
  var handlers = new Map();
  var nextId = 1;
  // An event addressed to a window (target) reaches that window's targeted listeners and every
  // listener that named no target, in whichever window it lives.
  ipc.subscribe(function (event, payload, target) {
    handlers.forEach(function (entry) {
      if (entry.event !== event) return;
      if (entry.target !== undefined && entry.target !== target) return;
      try { entry.handler({ event: event, payload: payload }); } catch (error) { console.error(error); }
    });
  });
  function invoke(cmd, args) {
    return ipc.invoke(String(cmd), args === undefined ? {} : args);
  }
  function listen(event, handler, options) {
    var name = String(event);
    var target = options && options.target !== undefined ? String(options.target) : undefined;
    return invoke("plugin:event|listen", { event: name }).then(function () {
      var id = nextId++;
      handlers.set(id, { event: name, handler: handler, target: target });
      return function unlisten() {
        if (handlers.delete(id)) {
          invoke("plugin:event|unlisten", { event: name }).catch(function () {});
        }
      };
    });
  }
  function emit(event, payload) {
    return invoke("plugin:event|emit", { event: String(event), payload: payload });
  }
  function emitTo(target, event, payload) {
    return invoke("plugin:event|emit_to", { target: String(target), event: String(event), payload: payload });
  }
  document.addEventListener("mousedown", function (e) {
    if (e.button !== 0 || !(e.target instanceof Element) || !e.target.hasAttribute("data-kelvaran-drag-region")) return;
    e.preventDefault();
    var op = e.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging";
    invoke(op, {}).catch(function () {});
  });
  var host = {
    label: ipc.label,
    core: Object.freeze({ invoke: invoke }),
    invoke: invoke,
    event: Object.freeze({ listen: listen, emit: emit, emitTo: emitTo })
  };
  Object.defineProperty(window, "__KELVARAN_HOST__", { value: host, writable: false, configurable: false });
})();
)js";

// Adds the updater's operations to the host object and freezes it.
constexpr std::string_view kUpdaterScript = R"js((function () {
  "use strict";
  var host = window.__KELVARAN_HOST__;
  if (!host || Object.isFrozen(host)) return;
  function call(op) {
    return function (args) { return host.invoke("plugin:updater|" + op, args === undefined ? {} : args); };
  }
  host.updater = Object.freeze({
    check: call("check"),
    download: call("download"),
    install: call("install"),
    downloadAndInstall: call("download_and_install")
  });
  Object.freeze(host);
})();
)js";

}  // namespace

WindowIcon default_window_icon() {
    // A white "K" on the accent colour, square corners.
    WindowIcon icon;
    icon.width = kIconSize;
    icon.height = kIconSize;
    icon.rgba.reserve(kIconSize * kIconSize * 4);
    for (int y = 0; y < static_cast<int>(kIconSize); ++y) {
        for (int x = 0; x < static_cast<int>(kIconSize); ++x) {
            // The glyph occupies rows 7 to 24; the stem is columns 9 to 12 of those rows.
            const bool in_glyph_rows = y >= 7 && y <= 24;
            const bool stem = in_glyph_rows && x >= 9 && x <= 12;
            // A pixel right of the stem is white when its distance from column 12 is within 1 of
            // its distance from row 16, so row 16 lights column 13 and row 7 lights columns 20 to
            // 22, giving the two diagonal strokes.
            const bool arm = in_glyph_rows && x > 12 && std::abs((x - 12) - std::abs(y - 16)) <= 1;
            const bool white = stem || arm;
            // Four bytes per pixel in R, G, B, A order; blue and alpha are 0xFF for every pixel,
            // so only red and green tell the glyph from the background.
            icon.rgba.push_back(white ? 0xFF : 0x2B);
            icon.rgba.push_back(white ? 0xFF : 0x6C);
            icon.rgba.push_back(0xFF);
            icon.rgba.push_back(0xFF);
        }
    }
    return icon;
}

std::vector<PageScript> page_scripts() {
    // The global-object script must come first: the updater script returns early when the host
    // object is absent or already frozen, so swapping them would leave pages without updater
    // operations.
    return {{"global-object", std::string(kGlobalObjectScript)},
            {"updater", std::string(kUpdaterScript)}};
}

Result<AppContext> build_app_context(const assets::AssetTable& assets) {
    AppContext context;
    context.config = app_config();
    // The parsed version is kept for PackageInfo below, so it is checked before anything reads it.
    auto version = parse_semantic_version(context.config.version);
    if (!version) {
        return fail("bad package version: " + version.error());
    }
    // Only the check matters; the parsed address is discarded and the config keeps the original
    // string.
    if (auto dev_url = parse_dev_server_address(context.config.build.dev_url); !dev_url) {
        return fail("bad development-server address: " + dev_url.error());
    }
    auto permissions = build_permission_table();
    if (!permissions) {
        return fail("bad permission table: " + permissions.error());
    }
    // The caller's table is kept by address, so it must outlive the context.
    context.assets = &assets;
    context.default_window_icon = default_window_icon();
    // Authors and description stay empty; the name comes from the product name and the crate name
    // is fixed.
    context.package_info = PackageInfo{context.config.product_name, std::move(version).value(), "",
                                       "", "kelvaran_launcher"};
    context.permissions = std::move(permissions).value();
    context.page_scripts = page_scripts();
    return context;
}

}  // namespace kelvaran
