# qm_warnings(target): the project's warning set, as errors.
# GCC 12 at -O3 reports -Wrestrict, -Wstringop-overread/-overflow and -Warray-bounds inside
# libstdc++'s own string and algorithm code (known false positives), so those stay warnings.
# The fuzz preset builds with clang, whose warning set differs: there warnings stay warnings.
option(QM_WARNINGS_AS_ERRORS "Treat warnings of our own code as errors" ON)
function(qm_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic
    -Wno-unused-parameter -Wno-missing-field-initializers)
  if(QM_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-error=restrict -Wno-error=stringop-overread
      -Wno-error=stringop-overflow -Wno-error=array-bounds)
  endif()
endfunction()

# qm_layer_root(top out): an include root that holds only the top-level folder `top` of the
# source tree (as a link), so a library sees its own layer's headers plus those of the libraries
# it links, and an include of a layer it does not depend on fails to build.
function(qm_layer_root top out)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${top})
  if(NOT EXISTS ${root}/${top})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${top} ${root}/${top} SYMBOLIC)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# qm_library(name SOURCES... [DEPS ...]): a static library of our own code. Its include root is
# its own layer (engine, services, kit, monetization, game, apps); the rest come with its DEPS.
function(qm_library name)
  cmake_parse_arguments(QL "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${QL_SOURCES})
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" top "${rel}")
  qm_layer_root(${top} root)
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${QL_DEPS})
  qm_warnings(${name})
endfunction()

# qm_test(name [SERIAL] SOURCES... [DEPS ...] [LABELS ...]): a GoogleTest executable registered with CTest.
# SERIAL tests run alone (they time a real display or process and are unfair under load).
function(qm_test name)
  cmake_parse_arguments(QT "SERIAL" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${QT_SOURCES})
  # Tests see the whole tree (their own support headers included).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${QT_DEPS} GTest::gtest_main GTest::gmock)
  qm_warnings(${name})
  if(QT_SERIAL)
    set(serial RUN_SERIAL TRUE)
  else()
    set(serial)
  endif()
  # LABELS (e.g. "long") lets a run pick or skip a group: ctest -L long, ctest -LE long.
  if(QT_LABELS)
    set(labels LABELS "${QT_LABELS}")
  else()
    set(labels)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QM_CONTENT_DIR=${CMAKE_SOURCE_DIR}/content" ${serial} ${labels})
endfunction()

# qm_bench(name SOURCES... [DEPS ...]): a Google Benchmark executable.
function(qm_bench name)
  cmake_parse_arguments(QB "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${QB_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${QB_DEPS} benchmark::benchmark)
  qm_warnings(${name})
endfunction()
