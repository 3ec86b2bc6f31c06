# Where the parts go when installed, and how each finds the others (see the top-level layout).

# The build tree is laid out like the installed one, so the program, its libraries and its
# plug-ins carry their installed search path there too: CMake's own build path would end in an
# empty entry, which makes the loader look for every library in the current directory first
# (slower, and a library planted there would be loaded).
#
# mirravane_install_library(TARGET): a platform library, private to the program, in
# lib/mirravane/; it finds its siblings beside itself. Its calls to its own functions are bound
# when it is linked (-Bsymbolic-functions): nothing replaces them, and the loader has fewer
# symbols to look up when the program starts.
function(mirravane_install_library target)
  set_target_properties(${target} PROPERTIES
    INSTALL_RPATH "$ORIGIN"
    BUILD_WITH_INSTALL_RPATH ON)
  target_link_options(${target} PRIVATE LINKER:-Bsymbolic-functions)
  install(TARGETS ${target} LIBRARY DESTINATION ${MIRRAVANE_INSTALL_LIB_DIR})
endfunction()

# mirravane_install_plugin(TARGET): a protocol plug-in module in the plug-in folder
# (lib/mirravane/plugins/ in the build tree too); it finds the platform libraries one up.
function(mirravane_install_plugin target)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${MIRRAVANE_PLUGIN_DIR}
    INSTALL_RPATH "$ORIGIN/.."
    BUILD_WITH_INSTALL_RPATH ON)
  install(TARGETS ${target} LIBRARY DESTINATION ${MIRRAVANE_INSTALL_PLUGIN_DIR})
endfunction()
