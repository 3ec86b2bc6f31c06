# Helpers for building modules of the platform layer: a plug-in library whose exports come
# from its module-definition file and whose resources come from its resource script.

# os2_module(TARGET DEF_FILE): exports exactly what DEF_FILE lists (plus the module's tables),
# hides everything else, and compiles the module table into the library.
function(os2_module target def_file)
  get_filename_component(def_abs ${def_file} ABSOLUTE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_module)
  add_custom_command(
    OUTPUT ${out}.ver ${out}_table.cpp
    COMMAND $<TARGET_FILE:os2def> ${def_abs} ${out}.ver ${out}_table.cpp
    DEPENDS os2def ${def_abs}
    COMMENT "Module definition ${def_file}")
  target_sources(${target} PRIVATE ${out}_table.cpp)
  set_target_properties(${target} PROPERTIES
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${out}.ver)
  target_link_options(${target} PRIVATE -Wl,--version-script=${out}.ver -Wl,--no-undefined)
endfunction()
