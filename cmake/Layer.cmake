# quarnel_layer(NAME SOURCES file... DEPS dep...) makes the library target quarnel_NAME
# from the listed sources of the current folder, linking only DEPS.
function(quarnel_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  add_library(quarnel_${name} STATIC ${L_SOURCES})
  target_include_directories(quarnel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(quarnel_${name} PUBLIC ${L_DEPS})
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
