/*
 * Builds the program's fixed configuration and parses the version and development-address strings
 * it holds. app_config fills an AppConfig with the package names, two window definitions made by
 * window_definition, the policy from configured_content_security_policy and the updater settings.
 * The two parsers turn text into structured values and report malformed text as a failure rather
 * than guessing. Nothing here keeps state, so every call returns a fresh value.
 */
#include "app_context/app_config.hpp"

#include <charconv>
#include <string>

#include "kelvaran_deployment.hpp"

namespace kelvaran {
namespace {

// Appended to the update server's address to form the updater endpoint; the double-braced fields
// stay in the string verbatim.
constexpr std::string_view kUpdatePathTemplate =
    "/launcher/{{target}}/{{arch}}/{{current_version}}";

// Parses one numeric version field: the whole text must be decimal digits that fit in 64 bits,
// with no sign and no leading zero except for "0" itself, so "7" passes while "07", "" and "7a"
// fail.
Result<std::uint64_t> parse_number(std::string_view text) {
    std::uint64_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    // from_chars stops ptr short of end on trailing characters and reports an error on overflow;
    // both are rejected like empty text.
    if (text.empty() || error != std::errc() || ptr != end || (text.size() > 1 && text[0] == '0')) {
        return fail("not a version number: " + std::string(text));
    }
    return value;
}

WindowConfig window_definition(std::string label, std::string url, std::string title, double width,
                               bool visible) {
    WindowConfig window;
    window.label = std::move(label);
    window.url = std::move(url);
    window.title = std::move(title);
    window.width = width;
    // Every window gets the same fixed height; only the width differs between definitions.
    window.height = 730;
    window.visible = visible;
    return window;
}

}  // namespace

// Strips the build part at the first '+' and then the pre-release part at the first '-' of what
// remains, so "1.2.3-rc.1+b5" yields pre_release "rc.1" and build "b5" before the core "1.2.3" is
// split on its dots.
Result<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    const auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        text = text.substr(0, plus);
        if (version.build.empty()) {
            return fail("empty build part in version");
        }
    }
    const auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        text = text.substr(0, dash);
        if (version.pre_release.empty()) {
            return fail("empty pre-release part in version");
        }
    }
    const auto first = text.find('.');
    const auto second = first == std::string_view::npos ? first : text.find('.', first + 1);
    if (second == std::string_view::npos || text.find('.', second + 1) != std::string_view::npos) {
        return fail("not a semantic version: " + std::string(text));
    }
    // Each field goes through parse_number, which also rejects empty fields such as the middle one
    // of "1..3".
    auto major = parse_number(text.substr(0, first));
    auto minor = parse_number(text.substr(first + 1, second - first - 1));
    auto patch = parse_number(text.substr(second + 1));
    if (!major || !minor || !patch) {
        return fail("not a semantic version: " + std::string(text));
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

Result<DevServerAddress> parse_dev_server_address(std::string_view text) {
    const auto scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos || scheme_end == 0) {
        return fail("not an address: " + std::string(text));
    }
    DevServerAddress address;
    address.scheme = std::string(text.substr(0, scheme_end));
    const auto authority_begin = scheme_end + 3;
    const auto path_begin = text.find('/', authority_begin);
    const auto authority = text.substr(authority_begin, path_begin == std::string_view::npos
                                                            ? std::string_view::npos
                                                            : path_begin - authority_begin);
    address.path =
        path_begin == std::string_view::npos ? "/" : std::string(text.substr(path_begin));
    // The last colon separates the port and everything before it is the host; an authority with no
    // colon or an empty host fails.
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        return fail("address without host and port: " + std::string(text));
    }
    address.host = std::string(authority.substr(0, colon));
    const auto port_text = authority.substr(colon + 1);
    unsigned port = 0;
    const auto [ptr, error] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    // The port must be all digits with nothing after them and lie between 1 and 65535, which makes
    // the narrowing cast below lossless.
    if (port_text.empty() || error != std::errc() || ptr != port_text.data() + port_text.size() ||
        port == 0 || port > 65535) {
        return fail("bad port in address: " + std::string(text));
    }
    address.port = static_cast<std::uint16_t>(port);
    return address;
}

// Linear search in definition order; the first window with a matching label wins, and the pointer
// stays valid only while this config's window vector is unchanged.
const WindowConfig* AppConfig::window(std::string_view label) const {
    for (const auto& definition : windows) {
        if (definition.label == label) {
            return &definition;
        }
    }
    return nullptr;
}

std::string configured_content_security_policy() {
    std::string connect = "connect-src 'self'";
    for (const std::string_view host :
         {deployment::kAccountServerHost, deployment::kWebsiteHost, deployment::kUpdateServerHost,
          deployment::kMinecraftManifestHost, deployment::kMinecraftAssetsHost,
          deployment::kFabricMetaHost, deployment::kFabricMavenHost,
          deployment::kMinecraftLibrariesHost}) {
        connect += " https://";
        connect += host;
    }
    return "default-src 'self'; img-src 'self' https: data: blob:; " + connect +
           "; media-src 'self' blob:";
}

// Produces an object with one https endpoint, the update host followed by the path template, the
// public key, and windows.installMode set to "passive".
nlohmann::json updater_settings() {
    return {
        {"endpoints",
         nlohmann::json::array({"https://" + std::string(deployment::kUpdateServerHost) +
                                std::string(kUpdatePathTemplate)})},
        {"pubkey", std::string(deployment::kUpdatePublicKey)},
        {"windows", {{"installMode", "passive"}}},
    };
}

AppConfig app_config() {
    AppConfig config;
    config.product_name = "Kelvaran Launcher";
    config.version = "0.5.3";
    config.identifier = "com.kelvaran.launcher";
    config.build.frontend_dist = "frontend";
    config.build.dev_url = "http://127.0.0.1:5174/";
    // Order matters for the header's rule of "auth" first; auth is created visible at width 520
    // while main starts hidden at width 1300.
    config.windows.push_back(window_definition("auth", "auth.html", "Sign in", 520, true));
    config.windows.push_back(
        window_definition("main", "launcher.html", "Kelvaran Universe", 1300, false));
    config.security.csp = configured_content_security_policy();
    config.security.with_global_object = true;
    // The capability identifiers are the same two strings as the window labels.
    config.security.capabilities = {"auth", "main"};
    config.plugins["updater"] = updater_settings();
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                           "icons/icon.icns", "icons/logo.ico"};
    return config;
}

}  // namespace kelvaran
