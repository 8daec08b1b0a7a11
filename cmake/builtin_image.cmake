# mode13_builtin_image_data(BUILD_TOOL OUT_VAR): the rules that build the built-in image from
# assets/demo with BUILD_TOOL (mode13 build alone: a target name or a path) and write its bytes
# as a C++ source, whose path goes into OUT_VAR. The native and the web build both take it.
function(mode13_builtin_image_data build_tool out_var)
  set(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/..)
  file(GLOB_RECURSE demo_sources CONFIGURE_DEPENDS ${root}/assets/demo/*)
  set(demo_dir ${CMAKE_CURRENT_BINARY_DIR}/demo)
  file(MAKE_DIRECTORY ${demo_dir})
  add_custom_command(
    OUTPUT ${demo_dir}/intro.bin
    COMMAND ${build_tool} ${root}/assets/demo/intro.toml -o ${demo_dir}/intro.bin
    DEPENDS ${build_tool} ${demo_sources}
    COMMENT "Building the built-in image from assets/demo"
    VERBATIM)
  add_custom_command(
    OUTPUT ${demo_dir}/builtin_image_data.cpp
    COMMAND ${CMAKE_COMMAND} -DINPUT=${demo_dir}/intro.bin
            -DOUTPUT=${demo_dir}/builtin_image_data.cpp -P ${root}/cmake/embed_bytes.cmake
    DEPENDS ${demo_dir}/intro.bin ${root}/cmake/embed_bytes.cmake
    VERBATIM)
  set(${out_var} ${demo_dir}/builtin_image_data.cpp PARENT_SCOPE)
endfunction()
