# quarnel_layer(NAME SOURCES file... DEPS dep...) makes the library target quarnel_NAME
# from the listed sources of the current folder, linking only DEPS. DEPS are the layers
# that the sources and the folder's headers include, no more and no fewer: an include of a layer not declared,
# or a layer declared and not included, stops the configuration, so that the build holds
# the order and shows it. A layer is known by its folder under src/ (platform/terminal is
# not platform). The tests of a layer may use it and every layer below it.
# PROGRAM target PROGRAM_SOURCES file... PROGRAM_DEPS dep... makes an executable of the
# folder beside the library, linking the library and PROGRAM_DEPS (the terminal backend,
# which only the executable links); its includes are held to the rule with them.
function(quarnel_layer name)
  cmake_parse_arguments(L "" "PROGRAM" "SOURCES;DEPS;PROGRAM_SOURCES;PROGRAM_DEPS" ${ARGN})
  add_library(quarnel_${name} STATIC ${L_SOURCES})
  target_include_directories(quarnel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(quarnel_${name} PUBLIC ${L_DEPS})

  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL PROPERTY quarnel_folder_of_${name} ${folder})
  set(below)
  set(declared)
  foreach(dep ${L_DEPS})
    if(dep MATCHES "^quarnel_(.+)$")
      get_property(under GLOBAL PROPERTY quarnel_layers_below_${CMAKE_MATCH_1})
      list(APPEND below ${CMAKE_MATCH_1} ${under})
      list(APPEND declared ${CMAKE_MATCH_1})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES below)
  set_property(GLOBAL PROPERTY quarnel_layers_below_${name} ${below})

  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(TRANSFORM L_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE sources)
  list(APPEND files ${sources})
  quarnel_check_includes("the ${name} layer" MAY ${name} ${declared} FILES ${files} USED used)
  if(L_PROGRAM)
    add_executable(${L_PROGRAM} ${L_PROGRAM_SOURCES})
    target_link_libraries(${L_PROGRAM} PRIVATE quarnel_${name} ${L_PROGRAM_DEPS})
    set(program_layers)
    foreach(dep ${L_PROGRAM_DEPS})
      if(dep MATCHES "^quarnel_(.+)$")
        list(APPEND program_layers ${CMAKE_MATCH_1})
      endif()
    endforeach()
    list(TRANSFORM L_PROGRAM_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE program_files)
    quarnel_check_includes(${L_PROGRAM} MAY ${name} ${declared} ${program_layers} FILES ${program_files}
      USED program_used)
    list(APPEND used ${program_used})
  endif()
  foreach(dep ${declared})
    if(NOT dep IN_LIST used)
      message(FATAL_ERROR "the ${name} layer declares quarnel_${dep} but none of its files includes ${dep}/")
    endif()
  endforeach()
endfunction()

# quarnel_layer_and_below(VAR layer) sets VAR to the layer and every layer it links.
function(quarnel_layer_and_below var layer)
  get_property(below GLOBAL PROPERTY quarnel_layers_below_${layer})
  set(${var} ${layer} ${below} PARENT_SCOPE)
endfunction()

# quarnel_check_includes(WHAT MAY layer... FILES file... [SUPPORT] [USED var]) stops the
# configuration when one of FILES includes a header of a layer not in MAY. With SUPPORT
# the files may include the tests' shared helpers (support/), whose own includes are held
# to the same rule. USED names a variable that receives the layers the files include.
function(quarnel_check_includes what)
  cmake_parse_arguments(C "SUPPORT" "USED" "MAY;FILES" ${ARGN})
  set(allowed_layers ${C_MAY})
  list(REMOVE_DUPLICATES allowed_layers)
  set(allowed_folders)
  foreach(layer ${allowed_layers})
    get_property(folder GLOBAL PROPERTY quarnel_folder_of_${layer})
    list(APPEND allowed_folders ${folder})
  endforeach()
  set(used)
  set(pending ${C_FILES})
  set(seen)
  while(pending)
    list(POP_FRONT pending file)
    if(file IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${file})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+/[^\"]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" header "${line}")
      string(REGEX REPLACE "/[^/]+$" "" folder "${header}")
      list(FIND allowed_folders "${folder}" at)
      if(C_SUPPORT AND folder STREQUAL "support")
        list(APPEND pending ${PROJECT_SOURCE_DIR}/tests/${header})
      elseif(at GREATER_EQUAL 0)
        list(GET allowed_layers ${at} layer)
        list(APPEND used ${layer})
      else()
        message(FATAL_ERROR "${file}: ${what} may not include ${header} (it may use: ${allowed_folders})")
      endif()
    endforeach()
  endwhile()
  if(C_USED)
    list(REMOVE_DUPLICATES used)
    set(${C_USED} ${used} PARENT_SCOPE)
  endif()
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
