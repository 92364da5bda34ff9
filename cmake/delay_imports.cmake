# delay_imports.cmake -- import libraries whose DLLs load on the first call into them rather than
# when the process starts. The shell, COM and common-control DLLs cost a tenth of a second to
# load and start under Wine and pull in a dozen more; a silent run that creates no shortcut and
# opens no folder picker never needs them. The exports the module calls are listed in
# cmake/delay/<dll>.def: a call to a function missing there fails to link.
if(NOT CMAKE_DLLTOOL)
  find_program(CMAKE_DLLTOOL NAMES x86_64-w64-mingw32-dlltool dlltool REQUIRED)
endif()

function(velkor_delay_import_library name)
  set(def ${PROJECT_SOURCE_DIR}/cmake/delay/${name}.def)
  set(library ${PROJECT_BINARY_DIR}/delay/lib${name}_delay.a)
  add_custom_command(
    OUTPUT ${library}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/delay
    COMMAND ${CMAKE_DLLTOOL} --input-def ${def} --dllname ${name}.dll --output-delaylib ${library}
    DEPENDS ${def}
    VERBATIM)
  add_custom_target(delay_${name} DEPENDS ${library})
  add_library(${name}_delay STATIC IMPORTED GLOBAL)
  set_target_properties(${name}_delay PROPERTIES IMPORTED_LOCATION ${library})
  add_dependencies(${name}_delay delay_${name})
endfunction()
