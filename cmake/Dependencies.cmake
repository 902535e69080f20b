# Every dependency is a Debian package installed by scripts/setup; nothing is vendored.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
# Argon2 password hashes (PHC strings) of local accounts; ICU for Unicode character classes.
pkg_check_modules(ARGON2 REQUIRED IMPORTED_TARGET libargon2)
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
# cpp-httplib serves the browser host and the local fakes of the tests.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

if(KELVARAN_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(KELVARAN_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
