// The website's account routes: the Vesko Shards balance and the players' skin images.
#include <array>
#include <cstdint>

#include "fakes/fake_website.hpp"

namespace kelvaran::testing {
namespace {

// Writes most significant byte first, as PNG and zlib both require. For example, 64 becomes the
// bytes 00 00 00 40.
void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

// The standard reflected CRC-32 that PNG chunks carry, computed bit by bit with no table. `0u -
// (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the polynomial is XORed
// in only for set bits.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= static_cast<unsigned char>(ch);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// The length field counts only the data, while the CRC covers the four type bytes and the data.
// `type` must point to at least four characters, since exactly four are read.
void put_chunk(std::string& png, const char* type, const std::string& data) {
    put_u32(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    put_u32(png, crc32(body));
}

// The pixels in one stored (uncompressed) zlib block: small enough for one.
std::string zlib_stored(const std::string& raw) {
    // A stored block gives LEN little-endian, then its ones' complement. `raw` must fit in 16 bits
    // (at most 65535 bytes); the skin's 64 × (1 + 64 × 4) = 16448 bytes fits.
    std::string out = "\x78\x01";
    out += '\x01';  // final block, stored
    const auto length = static_cast<std::uint16_t>(raw.size());
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(~length & 0xFF);
    out += static_cast<char>((~length >> 8) & 0xFF);
    out += raw;
    // Adler-32 of the uncompressed bytes, written big-endian as the zlib trailer.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char ch : raw) {
        a = (a + static_cast<unsigned char>(ch)) % 65521;
        b = (b + a) % 65521;
    }
    put_u32(out, (b << 16) | a);
    return out;
}

}  // namespace

std::string FakeWebsite::demo_skin_png() {
    constexpr int kSide = 64;
    // Head, body and legs in three colours, in 8-pixel checks so the image is not uniform.
    const std::array<std::array<unsigned char, 4>, 3> colours = {{
        {0xC6, 0x8E, 0x6B, 0xFF},
        {0x2E, 0x6B, 0xC6, 0xFF},
        {0x3B, 0x3B, 0x55, 0xFF},
    }};
    std::string raw;
    // Each scanline starts with its filter-type byte, so a row is 1 + 64 × 4 = 257 bytes. Rows
    // 0–15 take the first colour, 16–31 the second and the rest the third.
    for (int y = 0; y < kSide; ++y) {
        raw += '\0';  // no filter
        const auto& colour = colours[static_cast<std::size_t>(y < 16 ? 0 : y < 32 ? 1 : 2)];
        for (int x = 0; x < kSide; ++x) {
            // Checks are 8 pixels wide. At x = 8, y = 20 the sum (1 + 2) is odd, so that pixel is
            // shaded.
            const bool shade = ((x / 8) + (y / 8)) % 2 == 1;
            for (std::size_t c = 0; c < 3; ++c) {
                // Shading scales each colour channel by 7/8 in int arithmetic, so 200 becomes 175.
                // Alpha is left as it is.
                raw += static_cast<char>(shade ? colour[c] * 7 / 8 : colour[c]);
            }
            raw += static_cast<char>(colour[3]);
        }
    }
    std::string header;
    put_u32(header, kSide);
    put_u32(header, kSide);
    header += "\x08\x06";            // 8 bits per channel, RGBA
    header += std::string(3, '\0');  // deflate, adaptive filters, no interlace
    // The fixed PNG signature, then IHDR, IDAT and IEND in the order the format requires.
    std::string png = "\x89PNG\r\n\x1a\n";
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", zlib_stored(raw));
    put_chunk(png, "IEND", "");
    return png;
}

void FakeWebsite::set_vesko_shards(const std::string& username, std::int64_t balance) {
    std::lock_guard lock(mutex_);
    // Balances are kept by username; the account route reads them under the same mutex.
    vesko_shards_[username] = balance;
}

void FakeWebsite::set_skin(const std::string& username, std::string png) {
    // Each call adds a route for one username. The handler checks no token, so any caller gets the
    // image.
    route("GET", "/api/skins/" + username, [png = std::move(png)](const RecordedRequest&) {
        return ScriptedAnswer::text(200, png, "image/png");
    });
}

void FakeWebsite::add_account_routes() {
    // Unlike the document routes, this route ignores the bearer refusal. A request with no
    // resolvable account gets 401, and a known account with no balance set reads 0.
    route("GET", "/api/vesko-shards", [this](const RecordedRequest& request) {
        auto account = accounts_->account_of_request(request);
        if (!account) {
            return ScriptedAnswer::json(401, {{"ok", false}, {"error", "UNAUTHORIZED"}});
        }
        std::int64_t balance = 0;
        {
            std::lock_guard lock(mutex_);
            if (auto found = vesko_shards_.find(account->username); found != vesko_shards_.end()) {
                balance = found->second;
            }
        }
        return ScriptedAnswer::json(200, {{"ok", true}, {"vesko_shards", balance}});
    });
}

}  // namespace kelvaran::testing
