# quarnel_layer(NAME SOURCES file... DEPS dep...) makes the library target quarnel_NAME
# from the listed sources of the current folder, linking only DEPS. The folder's files
# may include only their own layer's headers and those of the layers DEPS may use: an
# include of any other layer stops the configuration, so that the build holds the order.
function(quarnel_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  add_library(quarnel_${name} STATIC ${L_SOURCES})
  target_include_directories(quarnel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(quarnel_${name} PUBLIC ${L_DEPS})

  set(allowed ${name})
  foreach(dep ${L_DEPS})
    if(dep MATCHES "^quarnel_(.+)$")
      get_property(below GLOBAL PROPERTY quarnel_layers_used_by_${CMAKE_MATCH_1})
      list(APPEND allowed ${CMAKE_MATCH_1} ${below})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY quarnel_layers_used_by_${name} ${allowed})
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^#include \"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*$" "\\1" layer "${line}")
      if(NOT layer IN_LIST allowed)
        message(FATAL_ERROR "${file}: the ${name} layer may not include ${layer}/ (it may use: ${allowed})")
      endif()
    endforeach()
  endforeach()
endfunction()

# quarnel_programs(SOURCES file... LIBS lib... [OPTIONS flag...]) makes one executable of
# each source, named after it, linked with LIBS (and the terminal backend when LIBS holds
# quarnel_app and the backend is built). Used by the tests' helper programs, the
# benchmarks and the fuzz targets.
function(quarnel_programs)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS;OPTIONS" ${ARGN})
  foreach(src ${P_SOURCES})
    get_filename_component(prog ${src} NAME_WE)
    add_executable(${prog} ${src})
    target_link_libraries(${prog} PRIVATE ${P_LIBS})
    if(P_OPTIONS)
      target_compile_options(${prog} PRIVATE ${P_OPTIONS})
      target_link_options(${prog} PRIVATE ${P_OPTIONS})
    endif()
  endforeach()
endfunction()
