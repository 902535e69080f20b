# The front end compiled into the program, and the deployment's addresses and keys.
#
# tools/embed_assets.cpp (built for the machine that builds) turns every file under frontend/
# into one brotli stream of a generated table that goes into kelvaran_core; it reruns whenever a
# file under frontend/ is added, changed or removed. The deployment settings below become the
# generated header kelvaran_deployment.hpp.

pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)

# --- Deployment settings -------------------------------------------------------------------------
# Host names only (no scheme, port or path); each becomes an https:// origin of the windows'
# connect-src, in this order.
set(KELVARAN_ACCOUNT_SERVER_HOST "accounts.kelvaran.invalid" CACHE STRING
    "Host name of the network's account server (placeholder until the deployment sets it)")
set(KELVARAN_WEBSITE_HOST "www.kelvaran.invalid" CACHE STRING
    "Host name of the network's website (placeholder until the deployment sets it)")
set(KELVARAN_UPDATE_SERVER_HOST "updates.kelvaran.invalid" CACHE STRING
    "Host name of the update server; also the host of the updater endpoint (placeholder)")
set(KELVARAN_MINECRAFT_MANIFEST_HOST "piston-meta.mojang.com" CACHE STRING
    "Host of the Minecraft version manifest")
set(KELVARAN_MINECRAFT_ASSETS_HOST "resources.download.minecraft.net" CACHE STRING
    "Host of the Minecraft asset-object downloads")
set(KELVARAN_FABRIC_META_HOST "meta.fabricmc.net" CACHE STRING "Host of the Fabric meta API")
set(KELVARAN_FABRIC_MAVEN_HOST "maven.fabricmc.net" CACHE STRING
    "Host of the Fabric Maven repository")
set(KELVARAN_MINECRAFT_LIBRARIES_HOST "libraries.minecraft.net" CACHE STRING
    "Host of the Minecraft libraries")
# Standard Base64 of a minisign public-key text. The default is an all-zero placeholder key, which
# verifies no signature at all: a deployment must set its own.
set(KELVARAN_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMDAwMDAwMDAwMDAwMDAwMApSV1FBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQQo="
    CACHE STRING "Public key (Base64 of a minisign public-key text) that verifies update signatures")

foreach(setting IN ITEMS KELVARAN_ACCOUNT_SERVER_HOST KELVARAN_WEBSITE_HOST
        KELVARAN_UPDATE_SERVER_HOST KELVARAN_MINECRAFT_MANIFEST_HOST KELVARAN_MINECRAFT_ASSETS_HOST
        KELVARAN_FABRIC_META_HOST KELVARAN_FABRIC_MAVEN_HOST KELVARAN_MINECRAFT_LIBRARIES_HOST)
    if(NOT "${${setting}}" MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$")
        message(FATAL_ERROR
            "${setting} must be a bare host name (no scheme, port or path), not '${${setting}}'")
    endif()
endforeach()
if(NOT KELVARAN_UPDATE_PUBKEY MATCHES "^[A-Za-z0-9+/]+=?=?$")
    message(FATAL_ERROR "KELVARAN_UPDATE_PUBKEY must be standard Base64")
endif()
configure_file(${CMAKE_SOURCE_DIR}/app_context/deployment.hpp.in
    ${KELVARAN_GENERATED_DIR}/kelvaran_deployment.hpp @ONLY)

# --- Embedded front end --------------------------------------------------------------------------
add_executable(kelvaran_embed_assets
    ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp ${CMAKE_SOURCE_DIR}/app_context/asset_build.cpp)
target_include_directories(kelvaran_embed_assets PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvaran_embed_assets PRIVATE
    kelvaran_warnings PkgConfig::BROTLIENC OpenSSL::Crypto Threads::Threads)

file(GLOB_RECURSE KELVARAN_FRONTEND_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/frontend/*)
# The list itself is an input, so that removing a file also regenerates the table.
list(JOIN KELVARAN_FRONTEND_FILES "\n" kelvaran_frontend_list)
file(CONFIGURE OUTPUT ${KELVARAN_GENERATED_DIR}/frontend_files.txt
    CONTENT "${kelvaran_frontend_list}\n" @ONLY)

set(KELVARAN_ASSETS_SOURCE ${KELVARAN_GENERATED_DIR}/embedded_assets.cpp)
set(KELVARAN_ASSETS_BLOB ${KELVARAN_GENERATED_DIR}/embedded_assets.bin)
add_custom_command(
    OUTPUT ${KELVARAN_ASSETS_SOURCE} ${KELVARAN_ASSETS_BLOB}
    COMMAND kelvaran_embed_assets ${CMAKE_SOURCE_DIR}/frontend
        ${KELVARAN_ASSETS_SOURCE} ${KELVARAN_ASSETS_BLOB}
    DEPENDS kelvaran_embed_assets ${KELVARAN_FRONTEND_FILES}
        ${KELVARAN_GENERATED_DIR}/frontend_files.txt
    COMMENT "Embedding the front end"
    VERBATIM)
set_source_files_properties(${KELVARAN_ASSETS_SOURCE} PROPERTIES
    GENERATED TRUE OBJECT_DEPENDS ${KELVARAN_ASSETS_BLOB})

target_sources(kelvaran_core PRIVATE ${KELVARAN_ASSETS_SOURCE})
target_include_directories(kelvaran_core PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kelvaran_core PUBLIC PkgConfig::BROTLIDEC)
