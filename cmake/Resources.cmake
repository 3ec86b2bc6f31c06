# Resources of a platform module: the resource script is run through the C preprocessor and
# compiled by os2rc into C++ source with the module's resource table, which becomes part of the
# target. Rebuilt when the script or any header it includes changes.

# The platform header that resource scripts include (#include <os2.h>).
set(OS2_RESOURCES_SYSTEM_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/../os2/include)

# os2_resources(TARGET RC_FILE [INCLUDE_DIRS dir ...])
#   The script sees RC_INVOKED defined, <os2.h> (constants only), headers beside the script and
#   in INCLUDE_DIRS. One script per target: the generated source defines os2_resource_table.
function(os2_resources target rc_file)
  cmake_parse_arguments(R "" "" "INCLUDE_DIRS" ${ARGN})
  if(R_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "os2_resources: unexpected arguments ${R_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(rc_abs ${rc_file} ABSOLUTE)
  get_filename_component(rc_dir ${rc_abs} DIRECTORY)
  get_filename_component(rc_name ${rc_abs} NAME_WE)
  get_filename_component(sys_inc ${OS2_RESOURCES_SYSTEM_INCLUDE} ABSOLUTE)
  set(includes -I${sys_inc} -I${rc_dir})
  foreach(dir ${R_INCLUDE_DIRS})
    get_filename_component(dir_abs ${dir} ABSOLUTE)
    list(APPEND includes -I${dir_abs})
  endforeach()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/os2rc/${target})
  set(preprocessed ${out_dir}/${rc_name}.rci)
  set(source ${out_dir}/${rc_name}_resources.cpp)
  # Line markers are kept (no -P) so os2rc reports errors at the script's own lines; -undef
  # keeps the compiler's predefined macros (linux, unix, ...) out of the script, -nostdinc the
  # system's headers.
  add_custom_command(
    OUTPUT ${source}
    BYPRODUCTS ${preprocessed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${CMAKE_C_COMPILER} -E -x c -undef -nostdinc -DRC_INVOKED ${includes}
            -MD -MF ${out_dir}/${rc_name}.d -MT ${source} -o ${preprocessed} ${rc_abs}
    COMMAND $<TARGET_FILE:os2rc> ${preprocessed} ${source}
    DEPENDS os2rc ${rc_abs}
    DEPFILE ${out_dir}/${rc_name}.d
    COMMENT "Resource script ${rc_file}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
  target_link_libraries(${target} PRIVATE os2_headers)
endfunction()
