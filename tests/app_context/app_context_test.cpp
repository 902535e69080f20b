/*
 * Checks the application context built from the embedded asset table: packaged and build settings,
 * the two window configurations, the security policy, the updater plugin settings, icons and page
 * scripts. It also exercises the strict semantic-version and dev-server-address parsers. It covers
 * the permission resolution that turns capabilities into per-operation grants for each window.
 * Every context test goes through built(), so a build error is reported once with its text.
 * Expected values are the literal shipped configuration, so changing a setting means changing the
 * matching expectation here.
 */
#include "app_context/app_context.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "kelvaran_deployment.hpp"

namespace kelvaran {
namespace {

using ::testing::ElementsAre;

// Builds a fresh context per test from the same embedded table, so tests share no state.
AppContext built() {
    auto context = build_app_context(assets::embedded_asset_table());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void; the error text is streamed only when the build failed.
    EXPECT_TRUE(context.ok()) << (context.ok() ? "" : context.error());
    // On a failed build std::get inside value() throws std::bad_variant_access, which gtest
    // reports as a failure of the calling test.
    return std::move(context).value();
}

TEST(AppContext, PackageAndBuildSettings) {
    const AppContext context = built();
    EXPECT_EQ(context.config.product_name, "Kelvaran Launcher");
    EXPECT_EQ(context.config.version, "0.5.3");
    EXPECT_EQ(context.config.identifier, "com.kelvaran.launcher");
    EXPECT_EQ(context.config.build.frontend_dist, "frontend");
    EXPECT_EQ(context.package_info.name, "Kelvaran Launcher");
    // Empty pre-release and build-metadata parts: the version text has neither a '-' nor a '+'
    // suffix.
    EXPECT_EQ(context.package_info.version, (SemanticVersion{0, 5, 3, "", ""}));
    EXPECT_EQ(context.package_info.crate_name, "kelvaran_launcher");
    EXPECT_EQ(context.package_info.authors, "");
    EXPECT_EQ(context.package_info.description, "");
    // Compared by address: the context must refer to the very table it was built from, not hold
    // its own copy.
    EXPECT_EQ(context.assets, &assets::embedded_asset_table());
    // The dev URL is stored as text; parsing it here checks that it splits into scheme, host, port
    // 5174 and a root path.
    const auto dev = parse_dev_server_address(context.config.build.dev_url);
    ASSERT_TRUE(dev.ok());
    EXPECT_EQ(dev->scheme, "http");
    EXPECT_EQ(dev->host, "127.0.0.1");
    EXPECT_EQ(dev->port, 5174);
    EXPECT_EQ(dev->path, "/");
    EXPECT_THAT(context.config.bundle_icons,
                ElementsAre("icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                            "icons/icon.icns", "icons/logo.ico"));
}

// Table-driven: only the fields that differ between windows are in the rows, and everything after
// them must hold for both.
TEST(AppContext, TwoWindowsThatDifferOnlyWhereTheyShould) {
    const AppContext context = built();
    ASSERT_EQ(context.config.windows.size(), 2u);
    const WindowConfig& auth = context.config.windows[0];
    const WindowConfig& main = context.config.windows[1];
    // Holds a reference so that the lookup through window(label) can be compared by address with
    // the element in windows.
    struct Row {
        const WindowConfig& window;
        const char* label;
        const char* url;
        const char* title;
        double width;
        bool visible;
    };
    // Rows follow the order of windows: auth first, 520 wide and shown at start, then main, 1300
    // wide and hidden.
    for (const Row& row : {Row{auth, "auth", "auth.html", "Sign in", 520, true},
                           Row{main, "main", "launcher.html", "Kelvaran Universe", 1300, false}}) {
        const WindowConfig& w = row.window;
        EXPECT_EQ(w.label, row.label);
        EXPECT_EQ(w.url, row.url);
        EXPECT_EQ(w.title, row.title);
        EXPECT_EQ(w.width, row.width);
        EXPECT_EQ(w.height, 730.0);
        EXPECT_EQ(w.visible, row.visible);
        // window(label) must hand back a pointer into windows itself, not to a copy.
        EXPECT_EQ(context.config.window(row.label), &w);
        // Shared by both.
        EXPECT_TRUE(w.center);
        EXPECT_FALSE(w.resizable);
        EXPECT_FALSE(w.maximizable);
        EXPECT_TRUE(w.minimizable);
        EXPECT_TRUE(w.closable);
        EXPECT_FALSE(w.decorations);
        EXPECT_TRUE(w.transparent);
        EXPECT_TRUE(w.shadow);
        EXPECT_TRUE(w.focus);
        EXPECT_TRUE(w.focusable);
        // Each operand tests as false when unset, so a single value set on any of them fails the
        // whole line.
        EXPECT_FALSE(w.x || w.y || w.min_width || w.min_height || w.max_width || w.max_height);
        EXPECT_FALSE(w.fullscreen || w.maximized || w.always_on_top || w.always_on_bottom);
        EXPECT_FALSE(w.visible_on_all_workspaces || w.content_protected || w.skip_taskbar);
        EXPECT_TRUE(w.drag_drop_enabled);
        EXPECT_FALSE(w.theme || w.background_color || w.window_effects);
        EXPECT_FALSE(w.zoom_hotkeys_enabled || w.browser_extensions_enabled || w.incognito);
        EXPECT_TRUE(w.javascript_enabled);
        EXPECT_TRUE(w.link_previews);
        EXPECT_FALSE(w.use_https_scheme);
        EXPECT_FALSE(w.user_agent || w.proxy_url || w.data_directory || w.window_classname ||
                     w.parent);
        EXPECT_TRUE(w.additional_browser_args.empty());
    }
    // A label with no window configuration gives nullptr rather than a default window.
    EXPECT_EQ(context.config.window("other"), nullptr);
}

TEST(AppContext, PolicyUpdaterAndDeploymentDefaults) {
    const AppContext context = built();
    // connect-src names the account, website and update hosts from the deployment settings, in
    // that order, before the fixed game and mod hosts.
    EXPECT_EQ(context.config.security.csp,
              "default-src 'self'; img-src 'self' https: data: blob:; connect-src 'self' "
              "https://" +
                  std::string(deployment::kAccountServerHost) + " https://" +
                  std::string(deployment::kWebsiteHost) + " https://" +
                  std::string(deployment::kUpdateServerHost) +
                  " https://piston-meta.mojang.com https://resources.download.minecraft.net"
                  " https://meta.fabricmc.net https://maven.fabricmc.net"
                  " https://libraries.minecraft.net; media-src 'self' blob:");
    EXPECT_TRUE(context.config.security.with_global_object);
    // Capabilities stay in declaration order, auth before main, which the permission grants below
    // rely on.
    EXPECT_THAT(context.config.security.capabilities, ElementsAre("auth", "main"));

    // The built-in defaults of the deployment settings.
    EXPECT_EQ(deployment::kAccountServerHost, "accounts.kelvaran.invalid");
    EXPECT_EQ(deployment::kWebsiteHost, "www.kelvaran.invalid");
    EXPECT_EQ(deployment::kUpdateServerHost, "updates.kelvaran.invalid");

    // at() throws when the plugin is absent, failing the test.
    const auto& updater = context.config.plugins.at("updater");
    // Exactly three keys: endpoints, windows and pubkey.
    EXPECT_EQ(updater.size(), 3u);
    // The {{target}}, {{arch}} and {{current_version}} placeholders stay literal in the
    // configuration.
    EXPECT_EQ(updater.at("endpoints"),
              nlohmann::json::array({"https://" + std::string(deployment::kUpdateServerHost) +
                                     "/launcher/{{target}}/{{arch}}/{{current_version}}"}));
    EXPECT_EQ(updater.at("windows"), (nlohmann::json{{"installMode", "passive"}}));
    // The updater is the only plugin configured.
    EXPECT_EQ(context.config.plugins.size(), 1u);

    // The key has the form the updater expects: 152 characters of Base64 of a two-line
    // minisign public-key text.
    const std::string pubkey = updater.at("pubkey");
    EXPECT_EQ(pubkey, deployment::kUpdatePublicKey);
    // 152 Base64 characters decode to 152 / 4 * 3 = 114 bytes, which fits the 120-byte buffer
    // below.
    ASSERT_EQ(pubkey.size(), 152u);
    unsigned char decoded[120] = {};
    // EVP_DecodeBlock returns a length that is a multiple of 3, or -1 on malformed input, which
    // the check below rejects.
    const int length =
        EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(pubkey.data()), 152);
    ASSERT_GT(length, 0);
    std::string text(reinterpret_cast<char*>(decoded), static_cast<std::size_t>(length));
    text.resize(text.find_last_not_of('\0') + 1);  // the decoder counts the padding
    // The text must end in a line break; this also makes find_last_not_of above return a real
    // index rather than npos.
    ASSERT_EQ(text.back(), '\n');
    const auto first_break = text.find('\n');
    EXPECT_EQ(text.substr(0, 19), "untrusted comment: ");
    // With the first break at index f, the second line runs from f + 1 to size - 2, so its length
    // is size - f - 2; with 114 bytes and f = 56 that gives 56.
    EXPECT_EQ(text.size() - first_break - 2, 56u);  // the key line, without its line break
}

// 32 x 32 pixels at 4 RGBA bytes each give 4096 bytes.
TEST(AppContext, IconAndPageScripts) {
    const AppContext context = built();
    EXPECT_EQ(context.default_window_icon.width, 32u);
    EXPECT_EQ(context.default_window_icon.height, 32u);
    EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);
    EXPECT_FALSE(context.app_icon.has_value());
    EXPECT_FALSE(context.tray_icon.has_value());
    // Scripts are kept in this order: global-object before updater.
    ASSERT_EQ(context.page_scripts.size(), 2u);
    EXPECT_EQ(context.page_scripts[0].name, "global-object");
    EXPECT_EQ(context.page_scripts[1].name, "updater");
    // The global-object script must name the transport, the global and the drag-region attribute
    // that the host side uses.
    EXPECT_NE(context.page_scripts[0].source.find(kHostTransportName), std::string::npos);
    EXPECT_NE(context.page_scripts[0].source.find(kHostGlobalName), std::string::npos);
    EXPECT_NE(context.page_scripts[0].source.find(kDragRegionAttribute), std::string::npos);
}

// Rejects too few or too many numeric parts, a leading zero, a non-numeric part, an empty
// pre-release after '-', empty text and a '-' in the patch number.
TEST(Versions, ParseSemanticVersionsStrictly) {
    const std::pair<std::string_view, bool> cases[] = {
        {"0.5.3", true},   {"10.0.1-beta.1+abc", true},
        {"1.2", false},    {"1.2.3.4", false},
        {"01.2.3", false}, {"1.x.3", false},
        {"1.2.3-", false}, {"", false},
        {"1.2.-3", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(parse_semantic_version(text).ok(), valid) << text;
    }
    const auto version = parse_semantic_version("10.0.1-beta.1+abc");
    ASSERT_TRUE(version.ok());
    // The text after '-' is the pre-release and the text after '+' the build metadata.
    EXPECT_EQ(*version, (SemanticVersion{10, 0, 1, "beta.1", "abc"}));
    // An address without a scheme, without a port, without a host, with port 0 or with a port
    // above 65535 is refused.
    for (const auto* bad : {"127.0.0.1:5174", "http://127.0.0.1/", "http://:5174/",
                            "http://127.0.0.1:0/", "http://127.0.0.1:70000/"}) {
        EXPECT_FALSE(parse_dev_server_address(bad).ok()) << bad;
    }
}

// Resolves the shipped capabilities and checks which host operations each window may call.
TEST(Permissions, BothWindowsGetTheEventOperationsAndDragOnly) {
    const AppContext context = built();
    const PermissionTable& table = context.permissions;
    EXPECT_FALSE(table.has_app_permissions);
    ASSERT_EQ(table.capabilities.size(), 2u);
    EXPECT_EQ(table.capabilities[0].identifier, "auth");
    EXPECT_EQ(table.capabilities[1].identifier, "main");

    struct Case {
        std::string_view component, operation;
        bool allowed;
    };
    // Only the four event operations and start_dragging are granted; the window, webview, tray,
    // app and updater rows are all refused.
    const Case cases[] = {
        {"core:event", "listen", true},
        {"core:event", "unlisten", true},
        {"core:event", "emit", true},
        {"core:event", "emit_to", true},
        {"core:window", "start_dragging", true},
        {"core:window", "internal_toggle_maximize", false},
        {"core:window", "minimize", false},
        {"core:window", "set_size", false},
        {"core:webview", "print", false},
        {"core:tray", "new", false},
        {"core:app", "version", false},
        {"updater", "check", false},
        {"updater", "download_and_install", false},
    };
    // The trailing true marks the request as coming from local content; the refused call with
    // false further down shows the difference.
    for (const auto* window : {"auth", "main"}) {
        for (const auto& c : cases) {
            EXPECT_EQ(table.check_host_operation(c.component, c.operation, window, true).ok(),
                      c.allowed)
                << window << " " << c.component << "|" << c.operation;
        }
    }
    // The grants, two per operation in capability order; nothing else is granted.
    EXPECT_EQ(table.allowed.size(), 5u);
    // Each operation is granted once per capability, and each grant names only its own window.
    for (const auto& [op, grants] : table.allowed) {
        ASSERT_EQ(grants.size(), 2u) << op;
        EXPECT_EQ(grants[0].capability, "auth");
        EXPECT_THAT(grants[0].windows, ElementsAre("auth"));
        EXPECT_EQ(grants[1].capability, "main");
        EXPECT_THAT(grants[1].windows, ElementsAre("main"));
    }
    // Remote content and other windows are refused; the refusal names the operation.
    EXPECT_FALSE(table.check_host_operation("core:event", "listen", "auth", false).ok());
    const auto refused = table.check_host_operation("core:event", "listen", "popup", true);
    ASSERT_FALSE(refused.ok());
    // The refusal text is component|operation followed by the window label.
    EXPECT_EQ(refused.error(), "core:event|listen not allowed on window popup");
}

// Checks the built-in permission catalogue and that resolve_permissions fails on references the
// catalogue cannot satisfy.
TEST(Permissions, CatalogueDefaultsAndUnknownReferences) {
    const auto catalogue = host_permission_catalogue();
    EXPECT_EQ(catalogue.size(), 11u);
    // core has no permissions of its own; its default set points at the default sets of nine
    // sub-components.
    EXPECT_TRUE(catalogue.at("core").permissions.empty());
    EXPECT_THAT(catalogue.at("core").default_set,
                ElementsAre("core:path:default", "core:event:default", "core:window:default",
                            "core:webview:default", "core:app:default", "core:image:default",
                            "core:resources:default", "core:menu:default", "core:tray:default"));
    EXPECT_THAT(catalogue.at("core:event").default_set,
                ElementsAre("allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"));
    EXPECT_THAT(catalogue.at("updater").default_set,
                ElementsAre("allow-check", "allow-download", "allow-install",
                            "allow-download-and-install"));
    // A deny permission lists the operations it refuses by their bare names.
    EXPECT_EQ(catalogue.at("updater").permissions.at("deny-check").deny,
              std::vector<std::string>{"check"});

    // A lone capability with one window, so that each resolution sees only the permissions set
    // just before it.
    Capability one;
    one.identifier = "x";
    one.windows = {"x"};
    // An unknown permission in a known component, an unknown component and a name without a
    // component prefix all fail resolution rather than being skipped.
    for (const auto* bad : {"core:event:allow-fly", "core:nothing:allow-x", "nocolon"}) {
        one.permissions = {bad};
        const auto table = resolve_permissions(catalogue, {one});
        EXPECT_FALSE(table.ok()) << bad;
    }
    // Listing the four event permissions one by one grants the same as the default set.
    one.permissions = {"core:event:allow-listen", "core:event:allow-unlisten",
                       "core:event:allow-emit", "core:event:allow-emit-to"};
    auto by_name = resolve_permissions(catalogue, {one});
    one.permissions = {"core:event:default"};
    auto by_set = resolve_permissions(catalogue, {one});
    ASSERT_TRUE(by_name.ok() && by_set.ok());
    // Only the sizes and the operation keys are compared; the grant contents are not.
    EXPECT_EQ(by_name->allowed.size(), by_set->allowed.size());
    for (const auto& [op, grants] : by_set->allowed) {
        EXPECT_EQ(by_name->allowed.count(op), 1u) << op;
    }
}

}  // namespace
}  // namespace kelvaran
