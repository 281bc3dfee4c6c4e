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

# qm_library(name SOURCES... [DEPS ...]): a static library of our own code.
function(qm_library name)
  cmake_parse_arguments(QL "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${QL_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${QL_DEPS})
  qm_warnings(${name})
endfunction()

# qm_test(name [SERIAL] SOURCES... [DEPS ...]): a GoogleTest executable registered with CTest.
# SERIAL tests run alone (they time a real display or process and are unfair under load).
function(qm_test name)
  cmake_parse_arguments(QT "SERIAL" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${QT_SOURCES})
  target_link_libraries(${name} PRIVATE ${QT_DEPS} GTest::gtest_main GTest::gmock)
  qm_warnings(${name})
  if(QT_SERIAL)
    set(serial RUN_SERIAL TRUE)
  else()
    set(serial)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QM_CONTENT_DIR=${CMAKE_SOURCE_DIR}/content" ${serial})
endfunction()

# qm_bench(name SOURCES... [DEPS ...]): a Google Benchmark executable.
function(qm_bench name)
  cmake_parse_arguments(QB "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${QB_SOURCES})
  target_link_libraries(${name} PRIVATE ${QB_DEPS} benchmark::benchmark)
  qm_warnings(${name})
endfunction()
