# One static library per source folder, named ost_<name>, from every *.cpp and *.h in the folder
# except the tests. The folder's *_test.cpp files make one test executable <name>_tests, registered
# with CTest. New files are picked up by the next build (CONFIGURE_DEPENDS), so adding a class
# never needs an edit here.
#
#   ost_module(<name> <folder> [DEPENDS <targets>...] [TEST_DEPENDS <targets>...])
function(ost_module name dir)
  cmake_parse_arguments(M "" "" "DEPENDS;TEST_DEPENDS" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.h)
  set(lib_sources ${all_sources})
  if(test_sources)
    list(REMOVE_ITEM lib_sources ${test_sources})
  endif()
  set(cpp_sources ${lib_sources})
  list(FILTER cpp_sources INCLUDE REGEX "\\.cpp$")

  if(cpp_sources)
    add_library(ost_${name} STATIC ${lib_sources})
    target_include_directories(ost_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(ost_${name} PUBLIC ${M_DEPENDS})
  else()
    add_library(ost_${name} INTERFACE)
    target_include_directories(ost_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(ost_${name} INTERFACE ${M_DEPENDS})
  endif()

  if(test_sources)
    add_executable(${name}_tests ${test_sources})
    target_link_libraries(${name}_tests PRIVATE ost_${name} ost_testing ${M_TEST_DEPENDS})
    add_test(NAME ${name} COMMAND ${name}_tests)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
  endif()
endfunction()
