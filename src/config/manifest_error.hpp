// The failure of every manifest operation: a kind that tells the caller what to do next, and a
// message, which is also its text form.
#pragma once

#include <string>

namespace kelvaran {

enum class ManifestErrorKind {
    Unreachable = 0,     // not reached, an HTTP failure, or no HTTP client could be built
    Refused = 1,         // the document was refused (signature, format, environment, floors, ...)
    SessionRefused = 2,  // 401 to a request that carried the player's bearer token
    NotFound = 3,        // 404 to a request that carried the player's bearer token
};

struct ManifestError {
    ManifestErrorKind kind = ManifestErrorKind::Unreachable;
    std::string message;

    const std::string& text() const { return message; }
    bool operator==(const ManifestError&) const = default;
};

// Refused: "Manifest signature verification failed — refusing to install mods".
ManifestError manifest_signature_refused();

// Refused: "Invalid manifest format: " + the reader's full error text (position included).
ManifestError invalid_manifest_error(std::string reading_error);

}  // namespace kelvaran
