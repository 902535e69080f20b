/*
 * Checks file-name sanitising and the music-extension check against tables of inputs and expected
 * results. A name keeps only its last component after splitting on slash or backslash, and a
 * letter-colon drive prefix is dropped. Empty, dot and dot-dot results yield nothing.
 */
#include "utils/file_names.hpp"

#include <gtest/gtest.h>

namespace kelvaran {
namespace {

TEST(SafeFileName, KeepsOnlyTheLastComponent) {
    struct Case {
        const char* text;
        const char* name;  // null: nothing
    };
    const Case cases[] = {
        {"shot.png", "shot.png"},
        {"a/b/shot.png", "shot.png"},
        {"a\\b\\shot.png", "shot.png"},
        {"a/b\\c/shot.png", "shot.png"},
        {"C:\\Users\\me\\Music\\song.mp3", "song.mp3"},
        {"C:song.mp3", "song.mp3"},
        {"z:x", "x"},
        {"C:", nullptr},
        {"C:\\", nullptr},
        {"1:x", "1:x"},
        {":x", ":x"},
        {"..", nullptr},
        {".", nullptr},
        {"a/..", nullptr},
        {"../../etc/passwd", "passwd"},
        {"folder/", nullptr},
        {"folder\\", nullptr},
        {"", nullptr},
        {"...", "..."},
        {"name with spaces", "name with spaces"},
    };
    for (const Case& c : cases) {
        const auto name = safe_file_name(c.text);
        // A null expectation means no name may be returned; each failure message prints the input
        // so a broken case names itself.
        if (c.name == nullptr) {
            EXPECT_FALSE(name) << c.text;
        } else {
            EXPECT_EQ(name, c.name) << c.text;
        }
    }
}

TEST(MusicExtension, AcceptsExactlyTheFiveFormats) {
    for (const char* yes : {"mp3", "wav", "ogg", "m4a", "flac"}) {
        EXPECT_TRUE(is_supported_music_extension(yes)) << yes;
    }
    // Matching is case-sensitive and accepts no leading dot, trailing space or other format.
    for (const char* no : {"MP3", ".mp3", "mp4", "", "flac ", "aac", "opus"}) {
        EXPECT_FALSE(is_supported_music_extension(no)) << no;
    }
}

}  // namespace
}  // namespace kelvaran
