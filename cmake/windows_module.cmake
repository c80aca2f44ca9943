# The Windows side of the module target Virel, included by host/CMakeLists.txt
# in the cross build: Virel.aex, exporting exactly EffectMain and
# PluginDataEntryFunction2 (module definition file), with the PiPL compiled in
# as resource type PiPL, id 16000, language 1033.
#
# The PiPL bytes and their resource script are the very files the native
# build's pipl_writer wrote (VIREL_NATIVE_BUILD_DIR/app/Virel.pipl and
# Virel_pipl.rc): one writer, one set of bytes, whether the host reads them
# from the file beside Virel.so or from the resource inside Virel.aex.

set(VIREL_NATIVE_BUILD_DIR "" CACHE PATH "Native build folder whose tools' outputs the cross build uses")
if(NOT VIREL_NATIVE_BUILD_DIR)
  message(FATAL_ERROR "The Windows build needs VIREL_NATIVE_BUILD_DIR, a native build of the tools")
endif()

set(native_pipl ${VIREL_NATIVE_BUILD_DIR}/app/Virel.pipl)
set(native_rc ${VIREL_NATIVE_BUILD_DIR}/app/Virel_pipl.rc)
add_custom_command(
  OUTPUT ${VIREL_MODULE_DIR}/Virel.pipl ${VIREL_MODULE_DIR}/Virel_pipl.rc
  COMMAND ${CMAKE_COMMAND} -E copy ${native_pipl} ${native_rc} ${VIREL_MODULE_DIR}
  DEPENDS ${native_pipl} ${native_rc}
  COMMENT "Taking the PiPL resource from the native build"
  VERBATIM)

# windres finds Virel.pipl, which the script names without a folder, through
# the include path.
target_sources(Virel PRIVATE ${VIREL_MODULE_DIR}/Virel_pipl.rc)
set_source_files_properties(${VIREL_MODULE_DIR}/Virel_pipl.rc PROPERTIES
  OBJECT_DEPENDS ${VIREL_MODULE_DIR}/Virel.pipl GENERATED TRUE)
target_include_directories(Virel PRIVATE ${VIREL_MODULE_DIR})

set(module_def ${CMAKE_CURRENT_LIST_DIR}/virel_module.def)
target_sources(Virel PRIVATE ${module_def})
set_target_properties(Virel PROPERTIES
  SUFFIX ".aex"
  RUNTIME_OUTPUT_DIRECTORY ${VIREL_MODULE_DIR}
  LINK_DEPENDS ${module_def})
target_link_options(Virel PRIVATE -static-libgcc -static-libstdc++)
