# With Ninja, CMake 3.25 re-runs moc only when a file it saw at its last run
# changes, so a QObject header that arrives later (a merge, a new file) is
# never mocked in an existing build tree. When a target's file list changes,
# its moc step's stamp is removed, so the next build runs it again.
function(vemra_rerun_moc_on_new_files target sources)
  string(SHA1 digest "${sources}")
  if(NOT digest STREQUAL "${VEMRA_MOC_SOURCES_${target}}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
    set(VEMRA_MOC_SOURCES_${target} "${digest}" CACHE INTERNAL "")
  endif()
endfunction()

# vemra_add_layer(<name> [DEPS <targets>...])
# Builds the static library vemra_<name> from the sources of the calling folder
# and its sub-folders (every ui/ folder excluded: those are the widgets). A
# layer whose folder holds no source yet is an interface library, so the
# targets above it can link it all the same.
function(vemra_add_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vemra_add_layer(${name}): name the libraries after DEPS: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    *.cpp *.h *.qrc)
  list(FILTER sources EXCLUDE REGEX "(^|/)ui/")
  list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set(target vemra_${name})
  set(has_cpp FALSE)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\.cpp$")
      set(has_cpp TRUE)
    endif()
  endforeach()
  if(has_cpp)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE vemra_options)
    vemra_rerun_moc_on_new_files(${target} "${sources}")
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# vemra_add_ui_layer(<name> [DEPS <targets>...])
# The widgets of a layer, from its ui/ folder and the folders below it, as
# vemra_<name>_ui.
function(vemra_add_ui_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vemra_add_ui_layer(${name}): name the libraries after DEPS: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
  if(NOT sources)
    return()
  endif()
  set(target vemra_${name}_ui)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC vemra_${name} Qt6::Widgets ${ARG_DEPS} PRIVATE vemra_options)
  vemra_rerun_moc_on_new_files(${target} "${sources}")
endfunction()
