# Helpers so that each subsystem folder registers itself: adding a folder needs no edit elsewhere.

# Adds every direct subfolder of the current source folder that holds a CMakeLists.txt, in name order.
macro(qm_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endmacro()

# The C++ sources directly inside one folder.
function(qm_sources out folder)
  file(GLOB found CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.c)
  list(SORT found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# One GoogleTest executable from the sources of the current folder, linked with the given libraries.
function(qm_add_test_suite name)
  qm_sources(srcs ${CMAKE_CURRENT_SOURCE_DIR})
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Where tests find the sources (fixtures, tools) and the built programs and libraries.
  target_compile_definitions(${name} PRIVATE QM_SOURCE_DIR="${PROJECT_SOURCE_DIR}" QM_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  # Tests never open desktop windows unless they ask for one themselves.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
                       PROPERTIES ENVIRONMENT "QM_HEADLESS=1")
endfunction()
