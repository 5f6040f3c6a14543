# Builds the mesh, textures, platform and bitmap-writer sources (with the
# tools' output helpers the writer uses) straight into a target, with the
# GL stand-in (gl_stub.cpp) in place of libGL, the shared input checks and
# the scratch folder, for programs that must run without any GL context:
# the GL-free input tests and the fuzz harnesses.
# Libraries named after the target are built in the same way.
function(velunda_add_stubbed_sources target)
  foreach(lib mesh textures platform bmp_file tool_output ${ARGN})
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    get_target_property(lib_sources ${lib} SOURCES)
    get_target_property(lib_dir ${lib} SOURCE_DIR)
    foreach(source ${lib_sources})
      if(NOT IS_ABSOLUTE ${source})
        set(source ${lib_dir}/${source})
      endif()
      target_sources(${target} PRIVATE ${source})
    endforeach()
  endforeach()
  target_sources(${target} PRIVATE
    ${PROJECT_SOURCE_DIR}/tests/support/gl_stub.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/mesh_checks.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/bitmap_checks.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/temp_dir.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(${target} PRIVATE viewer_facts X11::X11)
endfunction()
