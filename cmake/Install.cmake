# Where the parts go when installed, and how each finds the others (see the top-level layout).

# mirravane_install_library(TARGET): a platform library, private to the program, in
# lib/mirravane/; it finds its siblings beside itself.
function(mirravane_install_library target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} LIBRARY DESTINATION ${MIRRAVANE_INSTALL_LIB_DIR})
endfunction()

# mirravane_install_plugin(TARGET): a protocol plug-in module in the plug-in folder
# (lib/mirravane/plugins/ in the build tree too); it finds the platform libraries one up.
function(mirravane_install_plugin target)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${MIRRAVANE_PLUGIN_DIR}
    BUILD_RPATH "$ORIGIN/.."
    INSTALL_RPATH "$ORIGIN/..")
  install(TARGETS ${target} LIBRARY DESTINATION ${MIRRAVANE_INSTALL_PLUGIN_DIR})
endfunction()
