# layers.cmake -- one static library per layer of src/, each compiled against an include root
# of its own that holds only its own headers and those of the layers below it. An include of a
# higher layer's header is then a missing file, so the build refuses it; the link order follows
# from each layer naming the layers it stands on.
#
# velkor_layer(<name> FOLDERS <folder>... [BELOW <layer>...] [SOURCES <extra>...])
#   builds velkor_<name> from the .cpp files of each folder (relative to src/), links the
#   layers named in BELOW and exposes the .h and .def files of the folders through the root.

define_property(TARGET PROPERTY VELKOR_LAYER_HEADERS
  BRIEF_DOCS "headers a layer exposes, its own and those below it"
  FULL_DOCS "absolute paths below src/, collected through BELOW")
define_property(TARGET PROPERTY VELKOR_LAYER_BELOW
  BRIEF_DOCS "every layer a layer stands on, directly or through another"
  FULL_DOCS "layer names, collected through BELOW")

function(velkor_layer name)
  cmake_parse_arguments(L "" "" "FOLDERS;BELOW;SOURCES" ${ARGN})
  set(sources ${L_SOURCES})
  set(headers)
  foreach(folder ${L_FOLDERS})
    file(GLOB folder_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
    file(GLOB folder_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.h
         ${PROJECT_SOURCE_DIR}/src/${folder}/*.def)
    list(APPEND sources ${folder_sources})
    list(APPEND headers ${folder_headers})
  endforeach()
  set(all_below)
  foreach(below ${L_BELOW})
    get_target_property(below_headers velkor_${below} VELKOR_LAYER_HEADERS)
    list(APPEND headers ${below_headers})
    get_target_property(below_below velkor_${below} VELKOR_LAYER_BELOW)
    list(APPEND all_below ${below} ${below_below})
  endforeach()
  list(REMOVE_DUPLICATES headers)
  list(REMOVE_DUPLICATES all_below)

  set(root ${PROJECT_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${root})
  foreach(header ${headers})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR}/src ${header})
    get_filename_component(folder ${root}/${relative} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${header} ${root}/${relative} SYMBOLIC)
  endforeach()

  add_library(velkor_${name} STATIC ${sources})
  set_target_properties(velkor_${name} PROPERTIES VELKOR_LAYER_HEADERS "${headers}"
                        VELKOR_LAYER_BELOW "${all_below}")
  set_property(GLOBAL APPEND PROPERTY VELKOR_LAYERS ${name})
  set_property(GLOBAL PROPERTY VELKOR_LAYER_FOLDERS_${name} ${L_FOLDERS})
  set_property(TARGET velkor_${name} PROPERTY VELKOR_LAYER_ROOT ${root})
  target_include_directories(velkor_${name} PRIVATE ${root})
  target_compile_options(velkor_${name} PRIVATE ${VELKOR_CXX_FLAGS} ${VELKOR_LAYER_FLAGS})
  foreach(below ${L_BELOW})
    target_link_libraries(velkor_${name} PUBLIC velkor_${below})
  endforeach()
endfunction()

# A program of the layers: compiled against the given layer's root and linked with it.
function(velkor_layer_program target layer)
  get_target_property(root velkor_${layer} VELKOR_LAYER_ROOT)
  target_include_directories(${target} PRIVATE ${root})
  target_compile_options(${target} PRIVATE ${VELKOR_CXX_FLAGS})
  target_link_libraries(${target} PRIVATE velkor_${layer})
endfunction()

# The layers of this build, from the bottom, one line each: name, its folders below src/ and
# every layer below it, separated by "|" (spaces within a field). The layer checks read it.
function(velkor_write_layer_list file)
  get_property(layers GLOBAL PROPERTY VELKOR_LAYERS)
  set(text)
  foreach(layer ${layers})
    get_property(folders GLOBAL PROPERTY VELKOR_LAYER_FOLDERS_${layer})
    get_target_property(below velkor_${layer} VELKOR_LAYER_BELOW)
    list(JOIN folders " " folders)
    list(JOIN below " " below)
    string(APPEND text "${layer}|${folders}|${below}\n")
  endforeach()
  file(WRITE ${file} "${text}")
endfunction()
