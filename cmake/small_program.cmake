# small_program.cmake -- the Linux program that velkor-build puts in front of every Linux
# installer, built for size: the sources of every layer below the console front end compiled
# again with -Os into one program optimised across files at its link, stripped, without the C++
# run-time library (main_heap.cpp gives it new and delete) and without unwind tables (nothing
# throws). The program velkor-sfx of the build keeps its symbols and debug information for the
# tests and debuggers; this one goes to small/velkor-sfx, where velkor-build looks first, and is
# the one cmake --install puts beside it.
#
# velkor_small_program(<target> <layer> <main source>...)
function(velkor_small_program target layer)
  get_target_property(below velkor_${layer} VELKOR_LAYER_BELOW)
  set(sources ${ARGN})
  foreach(name ${layer} ${below})
    get_target_property(layer_sources velkor_${name} SOURCES)
    list(APPEND sources ${layer_sources})
  endforeach()
  list(REMOVE_DUPLICATES sources)
  add_executable(${target} ${sources})
  get_target_property(root velkor_${layer} VELKOR_LAYER_ROOT)
  target_include_directories(${target} PRIVATE ${root})
  # The code is generated at the link, which takes the same choices.
  set(code_flags -Os -flto=auto -fno-unwind-tables -fno-asynchronous-unwind-tables)
  target_compile_options(${target} PRIVATE ${VELKOR_CXX_FLAGS} ${code_flags} -g0
                         -ffunction-sections -fdata-sections -fno-rtti)
  # Stripped, unused sections dropped, and the segments not padded to pages of their own.
  target_link_options(${target} PRIVATE ${code_flags} -s -Wl,--gc-sections -Wl,--as-needed
                      -Wl,-O1 -Wl,-z,noseparate-code)
  # Linked as C: the compiler driver then leaves libstdc++ out.
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C OUTPUT_NAME velkor-sfx
                        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/small)
endfunction()
