# qm_subdirs(a b c): add each listed folder that already has a CMakeLists.txt, so areas can
# land one at a time. QM_SKIP (a list of folder names) leaves some out of a local build.
function(qm_subdirs)
  foreach(dir ${ARGN})
    if(dir IN_LIST QM_SKIP)
      continue()
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
