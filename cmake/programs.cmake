# A program of the simulated device is a loadable module: the device loads a
# fresh copy of it for every process it starts, so each process has its own
# module-level state, as on the real system.
#
# trelo_add_program(NAME RC <file.rc> SOURCES <files...>)
function(trelo_add_program name)
  cmake_parse_arguments(P "" "RC" "SOURCES" ${ARGN})
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources.cpp)
  set(deps_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources.deps)
  if(P_RC)
    get_filename_component(rc_abs ${P_RC} ABSOLUTE)
    file(GLOB_RECURSE rc_inputs CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.rc ${CMAKE_CURRENT_SOURCE_DIR}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/*.bmp ${CMAKE_CURRENT_SOURCE_DIR}/*.ico)
    add_custom_command(
      OUTPUT ${generated}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/platform/tools/rc.py ${rc_abs} ${generated}
      DEPENDS ${PROJECT_SOURCE_DIR}/platform/tools/rc.py ${rc_inputs}
      COMMENT "Compiling resources of ${name}")
  else()
    file(WRITE ${generated} "#include \"sim/resource_table.h\"\nextern \"C\" const SimResourceEntry SimResources[] = {{}};\n")
  endif()
  add_library(${name} MODULE ${P_SOURCES} ${generated})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so")
  target_link_libraries(${name} PRIVATE pocketpc)
  if(NOT TRELO_SANITIZE)
    # Every call must resolve against the platform when the module is built.
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
