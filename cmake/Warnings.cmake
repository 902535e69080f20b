# Warnings are on everywhere and kept at zero.
add_library(kelvaran_warnings INTERFACE)
target_compile_options(kelvaran_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Werror=return-type)
if(CMAKE_BUILD_TYPE STREQUAL "Release")
    # At -O3 GCC 12 reports false -Wrestrict overlaps inside std::string (GCC bug 105329) and
    # false null dereferences inside libstdc++'s stream buffers; both are kept in debug builds.
    target_compile_options(kelvaran_warnings INTERFACE -Werror -Wno-restrict -Wno-null-dereference)
endif()

if(KELVARAN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
