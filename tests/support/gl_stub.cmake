# Helpers shared by the test suite and the fuzz harnesses (each build that
# includes this file defines them once): the scratch folder, the GL
# stand-in (gl_stub.cpp), bitmap files of any shape, the input checks that the GL-free input tests and
# the harnesses run, and the import's checks.
if(NOT TARGET temp_dir)
  # Temporary folders: one per test, or one for the whole process; and the
  # FIFOs and devices that the readers refuse.
  add_library(temp_dir STATIC ${CMAKE_CURRENT_LIST_DIR}/temp_dir.cpp ${CMAKE_CURRENT_LIST_DIR}/special_files.cpp)
  target_include_directories(temp_dir PUBLIC ${CMAKE_CURRENT_LIST_DIR})

  # The GL entry points the readers call, for programs with no GL context.
  add_library(gl_stub STATIC ${CMAKE_CURRENT_LIST_DIR}/gl_stub.cpp)
  target_include_directories(gl_stub PUBLIC ${CMAKE_CURRENT_LIST_DIR})

  # BMP files of any header shape, odd ones included.
  add_library(bitmap_shapes STATIC ${CMAKE_CURRENT_LIST_DIR}/bitmap_shapes.cpp)
  target_include_directories(bitmap_shapes PUBLIC ${CMAKE_CURRENT_LIST_DIR})

  # What the viewer would do with a mesh or a map, checked on the stand-in.
  add_library(input_checks STATIC ${CMAKE_CURRENT_LIST_DIR}/mesh_checks.cpp ${CMAKE_CURRENT_LIST_DIR}/bitmap_checks.cpp)
  target_include_directories(input_checks PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(input_checks PUBLIC mesh textures bitmap_shapes temp_dir gl_stub viewer_facts)

  # The import's steps on one input, checked end to end.
  add_library(import_checks STATIC ${CMAKE_CURRENT_LIST_DIR}/import_checks.cpp)
  target_include_directories(import_checks PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(import_checks PUBLIC import)
endif()

# Links target with the readers on the GL stand-in in place of libGL (the
# gl_calls library reads VELUNDA_GL_STUB), the input checks and the scratch
# folder: for programs that must run without any GL context.
function(velunda_use_gl_stub target)
  set_target_properties(${target} PROPERTIES VELUNDA_GL_STUB ON)
  target_link_libraries(${target} PRIVATE input_checks)
endfunction()
