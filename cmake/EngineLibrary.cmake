# One static library per engine folder, which sees only its own headers and those of the libraries it
# links: an include of a higher folder's header does not compile.

# qm_engine_library(<target> FOLDERS <folder>... [LINKS <target>...])
# Builds the sources of the named folders under engine/ into one static library. Its headers are
# reached as "<folder>/<file>.h" through a view folder of symbolic links that holds only its own folders.
function(qm_engine_library name)
  cmake_parse_arguments(arg "" "" "FOLDERS;LINKS" ${ARGN})
  set(sources "")
  foreach(folder IN LISTS arg_FOLDERS)
    qm_sources(found ${PROJECT_SOURCE_DIR}/engine/${folder})
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  qm_engine_headers(${name} ${arg_FOLDERS})
  target_link_libraries(${name} PUBLIC ${arg_LINKS})
  set(QM_ENGINE_LIBRARIES ${QM_ENGINE_LIBRARIES} ${name} PARENT_SCOPE)
endfunction()

# Gives the library a view folder that holds only the named engine folders, as its public include folder.
function(qm_engine_headers name)
  set(view ${CMAKE_BINARY_DIR}/engine_headers/${name})
  file(MAKE_DIRECTORY ${view})
  foreach(folder IN LISTS ARGN)
    if(NOT IS_SYMLINK ${view}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/engine/${folder} ${view}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${name} PUBLIC ${view})
endfunction()
