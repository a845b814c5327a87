# armloader_version_resource(target description): gives a Windows program a version resource
# with the project's version. Elsewhere it does nothing.
function(armloader_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(program ${target} OUTPUT_NAME)
  if(NOT program)
    set(program ${target})
  endif()
  set(rc ${ARMLOADER_GENERATED_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
