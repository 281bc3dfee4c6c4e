# Every third-party library comes from a Debian package (scripts/setup.sh).
find_package(nlohmann_json CONFIG REQUIRED)
find_package(spdlog CONFIG REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(glm CONFIG REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)  # SHA-256 of the content a start-up check passed
find_package(Threads REQUIRED)

# Bullet's config package is broken on Debian 12; module mode works.
find_package(Bullet REQUIRED)
add_library(qm_bullet INTERFACE)
target_include_directories(qm_bullet SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_libraries(qm_bullet INTERFACE BulletDynamics BulletCollision LinearMath)

# Recast/Detour ships no CMake or pkg-config files.
find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
find_library(RECAST_LIB Recast REQUIRED)
find_library(DETOUR_LIB Detour REQUIRED)
find_library(DETOUR_CROWD_LIB DetourCrowd REQUIRED)
add_library(qm_recast INTERFACE)
target_include_directories(qm_recast SYSTEM INTERFACE ${RECAST_INCLUDE_DIR})
target_link_libraries(qm_recast INTERFACE ${DETOUR_CROWD_LIB} ${DETOUR_LIB} ${RECAST_LIB})

if(QM_BUILD_TESTS)
  find_package(GTest CONFIG REQUIRED)
endif()
if(QM_BUILD_BENCH)
  find_package(benchmark CONFIG REQUIRED)
endif()
if(QM_BUILD_DESKTOP)
  find_package(SDL2 CONFIG REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
  pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
endif()
