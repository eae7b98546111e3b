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
  qm_engine_layer(${name} ${arg_LINKS})
  set(QM_ENGINE_LIBRARIES ${QM_ENGINE_LIBRARIES} ${name} PARENT_SCOPE)
endfunction()

# Records the engine libraries below one library (those it links, directly or through others), for
# the layer check (tools/check-layers), which refuses a call from a library into one above it.
function(qm_engine_layer name)
  set(below "")
  foreach(link IN LISTS ARGN)
    get_property(known GLOBAL PROPERTY QM_LAYER_${link} SET)
    if(known)
      get_property(linkBelow GLOBAL PROPERTY QM_LAYER_${link})
      list(APPEND below ${link} ${linkBelow})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES below)
  set_property(GLOBAL PROPERTY QM_LAYER_${name} "${below}")
  set_property(GLOBAL APPEND PROPERTY QM_LAYERED_LIBRARIES ${name})
endfunction()

# Writes one line per engine library: its archive, then the archives of the libraries below it.
function(qm_write_engine_layers file)
  get_property(libraries GLOBAL PROPERTY QM_LAYERED_LIBRARIES)
  set(content "")
  foreach(library IN LISTS libraries)
    get_property(below GLOBAL PROPERTY QM_LAYER_${library})
    set(line "$<TARGET_FILE:${library}>")
    foreach(lower IN LISTS below)
      string(APPEND line " $<TARGET_FILE:${lower}>")
    endforeach()
    string(APPEND content "${line}\n")
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${content}")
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
