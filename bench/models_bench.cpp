// Reading and writing the launcher's records with the strict reader, beside a plain
// nlohmann::json parse of the same bytes. Run by hand: build/<preset>/bench/models_bench
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "models/launcher_config.hpp"
#include "models/remote_manifest.hpp"

namespace kelvaran {
namespace {

// Fills every field of a mode. The description mixes 400 plain characters with a quote, a
// backslash and a newline, so the writer must escape them and the reader unescape them; the label
// carries non-ASCII bytes.
ModeConfig synthetic_mode(int index, int mod_count) {
    ModeConfig mode;
    mode.id = "mode-" + std::to_string(index);
    mode.label = "Mode \xc3\xa9l\xc3\xa9gant n\xc2\xb0" + std::to_string(index);
    mode.description = std::string(400, 'd') + " \"quoted\" \\ line\nbreak";
    mode.tier = "official";
    mode.thumbnail = "https://cdn.kelvaran.example/thumbs/" + mode.id + ".png";
    mode.tags = {"pvp", "survie", "aventure"};
    mode.tag_keys = {"pvp", "survival", "adventure"};
    mode.tags_fr = {"PvP", "Survie", "Aventure"};
    mode.tags_en = {"PvP", "Survival", "Adventure"};
    mode.minecraft_version = "1.20.1";
    mode.loader = LoaderConfig{"fabric", "0.15.11"};
    mode.server = ServerConfig{"play.kelvaran.example", 25565, "Main", std::nullopt};
    mode.allow_resource_packs = true;
    for (int m = 0; m < mod_count; ++m) {
        std::string name = "mod-" + std::to_string(index) + "-" + std::to_string(m) + ".jar";
        // Mod names are unique across modes (index 3, m 7 gives "mod-3-7.jar"). The hash is 64
        // copies of one letter from 'a' to 'f' picked by m % 6, so m 7 gives 'b'.
        mode.mods.push_back(
            {name, "https://cdn.kelvaran.example/mods/" + name, std::string(64, 'a' + m % 6)});
    }
    mode.shaderpacks = {"complementary.zip"};
    mode.resourcepacks = {"faithful.zip"};
    mode.resource_packs = {{"faithful.zip", std::string(64, 'f')}};
    mode.max_memory_mb = 6144;
    mode.max_players = 200;
    mode.whitelist = {"Steve", "Alex"};
    mode.languages = {"fr", "en"};
    mode.previous_ids = {"old-" + std::to_string(index)};
    return mode;
}

const std::string& manifest_bytes() {
    // The static is built once, on the first call, so generating 300 modes of 95 mods each is
    // never inside a timed loop.
    static const std::string bytes = [] {
        RemoteManifest manifest;
        manifest.manifest_version = "1042";
        manifest.updated_at = "2026-12-15T12:00:00Z";
        for (int i = 0; i < 300; ++i) {
            manifest.servers.push_back(synthetic_mode(i, 95));
        }
        return strict_json::write_document(manifest, strict_json::Style::compact);
    }();
    return bytes;
}

const std::string& config_text() {
    // 50 modes of 10 mods each, written indented as a configuration file would be.
    static const std::string text = [] {
        LauncherConfig config;
        config.config_version = 8;
        config.display_name = "Kelvaran";
        for (int i = 0; i < 50; ++i) {
            config.modes.push_back(synthetic_mode(i, 10));
        }
        return write_launcher_config(config, strict_json::Style::indented);
    }();
    return text;
}

void BM_StrictReadManifest(benchmark::State& state) {
    const std::string& bytes = manifest_bytes();
    for (auto _ : state) {
        auto manifest = parse_remote_manifest(bytes);
        // Keeps the parse from being optimised away, since its result is otherwise unused.
        benchmark::DoNotOptimize(manifest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_StrictReadManifest)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseManifest(benchmark::State& state) {
    const std::string& bytes = manifest_bytes();
    for (auto _ : state) {
        // No callback and exceptions off: bad input gives a discarded value instead of throwing.
        // Only the generic tree is built, with no typed records.
        auto json = nlohmann::json::parse(bytes, nullptr, false);
        benchmark::DoNotOptimize(json);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_NlohmannParseManifest)->Unit(benchmark::kMillisecond);

void BM_StrictWriteManifest(benchmark::State& state) {
    // The manifest is parsed once, before the timed loop, so only writing is measured.
    auto manifest = parse_remote_manifest(manifest_bytes());
    // Arg(0) measures compact output and Arg(1) indented output.
    const auto style = state.range(0) ? strict_json::Style::indented : strict_json::Style::compact;
    for (auto _ : state) {
        auto text = strict_json::write_document(*manifest, style);
        benchmark::DoNotOptimize(text);
    }
    // Both styles count the size of the compact input, so their throughputs are reckoned on the
    // same byte count.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * manifest_bytes().size()));
}
BENCHMARK(BM_StrictWriteManifest)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadLauncherConfig50Modes(benchmark::State& state) {
    const std::string& text = config_text();
    for (auto _ : state) {
        auto config = parse_launcher_config(text);
        benchmark::DoNotOptimize(config);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
// Microseconds, since this configuration text is far smaller than the manifest.
BENCHMARK(BM_ReadLauncherConfig50Modes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvaran

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
