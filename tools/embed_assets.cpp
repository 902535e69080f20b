// Build-time generator of the embedded asset table.
//
//   embed_assets <frontend folder> <output .cpp> <output .bin>
//
// Walks the front-end folder, prepares each file (pages get their style elements marked with the
// style-nonce placeholder), brotli-compresses every distinct content once (identical files share
// one stream), and writes the streams to the .bin file and the lookup table with the script
// hashes to the .cpp file, which pulls the .bin in with .incbin. Outputs are replaced only when
// their content changes, so an unchanged front end rebuilds nothing.
#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app_context/asset_build.hpp"

namespace fs = std::filesystem;
using kelvaran::assets::is_valid_utf8;
using kelvaran::assets::process_page;
using kelvaran::assets::script_hash_source;

namespace {

constexpr int kWindowBits = 22;
// Small files get the densest setting; big media (already compressed) would only cost build time.
constexpr std::size_t kDenseLimitBytes = 1024 * 1024;
constexpr int kDenseQuality = 11;
constexpr int kLargeFileQuality = 5;

struct SourceFile {
    std::string key;
    std::string stored;  // bytes as they go into the table
    std::size_t stream = 0;
    std::vector<std::string> inline_hashes;
    bool is_page = false;
};

struct Stream {
    std::string content;  // the stored bytes of the first file with this content
    std::string compressed;
    std::size_t offset = 0;
};

bool ends_with(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool read_bytes(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = std::move(buffer).str();
    return static_cast<bool>(in) || in.eof();
}

// Writes through a temporary file in the same folder; leaves the file alone when unchanged.
bool write_if_changed(const fs::path& path, const std::string& content) {
    std::string current;
    if (fs::exists(path) && read_bytes(path, current) && current == content) {
        return true;
    }
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

bool compress(const std::string& input, std::string& output) {
    const int quality = input.size() <= kDenseLimitBytes ? kDenseQuality : kLargeFileQuality;
    std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
    if (size == 0) {
        size = 16;  // empty input
    }
    output.assign(size, '\0');
    const bool ok = BrotliEncoderCompress(quality, kWindowBits, BROTLI_MODE_GENERIC, input.size(),
                                          reinterpret_cast<const std::uint8_t*>(input.data()),
                                          &size, reinterpret_cast<std::uint8_t*>(output.data()));
    output.resize(ok ? size : 0);
    return ok;
}

// A C++ string literal for arbitrary bytes: printable ASCII as is, everything else in octal.
std::string literal(std::string_view bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
            out += escaped;
        }
    }
    return out + "\"";
}

// The path as it stands between the quotes of an assembler .incbin directive.
std::string assembler_path(const std::string& path) {
    std::string out;
    for (const char c : path) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// FNV-1a: names the blob's content in the generated source, so that new data recompiles it.
std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    }
    return hash;
}

std::string generate_source(const std::vector<SourceFile>& files, const fs::path& blob_path,
                            std::size_t blob_size, std::uint64_t blob_digest,
                            const std::vector<Stream>& streams) {
    const std::string incbin =
        ".pushsection .rodata,\"a\"\n.balign 16\n"
        "kelvaran_embedded_assets_data:\n.incbin \"" +
        assembler_path(blob_path.string()) + "\"\n.byte 0\n.popsection\n";
    std::ostringstream out;
    out << "// Generated by embed_assets from the front-end folder; do not edit.\n"
        << "// " << files.size() << " assets in " << streams.size() << " streams, " << blob_size
        << " stored bytes, digest " << std::hex << blob_digest << std::dec << ".\n"
        << "#include \"app_context/asset_table.hpp\"\n\n"
        << "__asm__(" << literal(incbin) << ");\n\n"
        << "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char\n"
        << "    kelvaran_embedded_assets_data[];\n\n"
        << "namespace kelvaran::assets {\nnamespace {\n\n"
        << "constexpr EmbeddedAsset kEntries[] = {\n";
    for (const auto& file : files) {
        const Stream& stream = streams[file.stream];
        out << "    {" << literal(file.key) << ", " << stream.offset << "u, "
            << stream.compressed.size() << "u, " << file.stored.size() << "u},\n";
    }
    if (files.empty()) {
        out << "    {\"\", 0u, 0u, 0u},\n";
    }
    out << "};\n\nconstexpr std::string_view kScriptHashes[] = {\n";
    std::size_t script_count = 0;
    for (const auto& file : files) {
        if (ends_with(file.key, ".js")) {
            out << "    " << literal(script_hash_source(file.stored)) << ",\n";
            ++script_count;
        }
    }
    if (script_count == 0) {
        out << "    \"\",\n";
    }
    out << "};\n\n";
    std::size_t page_index = 0;
    for (const auto& file : files) {
        if (!file.is_page) {
            continue;
        }
        out << "constexpr std::string_view kInline" << page_index++ << "[] = {";
        for (const auto& hash : file.inline_hashes) {
            out << literal(hash) << ", ";
        }
        out << "\"\"};\n";
    }
    out << "\nconstexpr PageScriptHashes kPages[] = {\n";
    page_index = 0;
    for (const auto& file : files) {
        if (file.is_page) {
            out << "    {" << literal(file.key) << ", {kInline" << page_index++ << ", "
                << file.inline_hashes.size() << "u}},\n";
        }
    }
    if (page_index == 0) {
        out << "    {\"\", {}},\n";
    }
    out << "};\n\n}  // namespace\n\n"
        << "const AssetTable& embedded_asset_table() {\n"
        << "    static const AssetTable table{\n"
        << "        {kEntries, " << files.size() << "u},\n"
        << "        {kScriptHashes, " << script_count << "u},\n"
        << "        {kPages, " << page_index << "u},\n"
        << "        kelvaran_embedded_assets_data,\n"
        << "    };\n"
        << "    return table;\n"
        << "}\n\n}  // namespace kelvaran::assets\n";
    return out.str();
}

int fail_with(const std::string& message) {
    std::cerr << "embed_assets: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        return fail_with("usage: embed_assets <frontend folder> <output .cpp> <output .bin>");
    }
    const fs::path root = argv[1];
    const fs::path source_path = argv[2];
    const fs::path blob_path = argv[3];
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        return fail_with("not a folder: " + root.string());
    }

    std::vector<SourceFile> files;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
         it.increment(error)) {
        if (!it->is_regular_file(error)) {
            continue;
        }
        SourceFile file;
        file.key = "/";
        file.key += it->path().lexically_relative(root).generic_string();
        if (!read_bytes(it->path(), file.stored)) {
            return fail_with("cannot read " + it->path().string());
        }
        if (ends_with(file.key, ".html")) {
            if (!is_valid_utf8(file.stored)) {
                return fail_with(it->path().string() + " is not UTF-8 text");
            }
            auto page = process_page(file.stored);
            file.stored = std::move(page.text);
            file.is_page = true;
            for (const auto& script : page.inline_scripts) {
                file.inline_hashes.push_back(script_hash_source(script));
            }
        }
        files.push_back(std::move(file));
    }
    if (error) {
        return fail_with("cannot walk " + root.string() + ": " + error.message());
    }
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });

    // One stream per distinct content.
    std::vector<Stream> streams;
    std::map<std::string_view, std::size_t> by_content;
    for (auto& file : files) {
        const auto found = by_content.find(file.stored);
        if (found != by_content.end()) {
            file.stream = found->second;
            continue;
        }
        file.stream = streams.size();
        streams.push_back(Stream{file.stored, {}, 0});
        by_content.emplace(file.stored, file.stream);
    }
    by_content.clear();

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16);
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < streams.size(); i = next++) {
                if (!compress(streams[i].content, streams[i].compressed)) {
                    failed = true;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    if (failed) {
        return fail_with("brotli compression failed");
    }

    std::string blob;
    for (auto& stream : streams) {
        stream.offset = blob.size();
        blob += stream.compressed;
    }
    const fs::path absolute_blob = fs::absolute(blob_path);
    if (!write_if_changed(blob_path, blob)) {
        return fail_with("cannot write " + blob_path.string());
    }
    if (!write_if_changed(source_path, generate_source(files, absolute_blob, blob.size(),
                                                       fnv1a(blob), streams))) {
        return fail_with("cannot write " + source_path.string());
    }
    return 0;
}
