# Shared build settings: warnings as errors everywhere, sanitizers on request.
add_library(bl_options INTERFACE)
target_compile_options(bl_options INTERFACE
  -Wall -Wextra -Wpedantic -Werror -Wshadow -Wnon-virtual-dtor -Wno-missing-field-initializers)
# GCC 12 reports false positives from inlined standard-library copies at -O2 and above.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(bl_options INTERFACE -Wno-restrict -Wno-stringop-overflow -Wno-array-bounds)
endif()
if(EMSCRIPTEN)
  # Its clang takes the coroutine types from <experimental/coroutine> (engine/core/Coroutine.h) and says
  # so at every coroutine; exceptions as WebAssembly's own, not through JavaScript.
  target_compile_options(bl_options INTERFACE -Wno-deprecated-experimental-coroutine -fwasm-exceptions)
  target_link_options(bl_options INTERFACE -fwasm-exceptions)
  # The browser downloads the build: optimised for size, here and in wasm-opt at the link (after the
  # configuration's -O3, so that it wins).
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(bl_options INTERFACE -Oz)
    target_link_options(bl_options INTERFACE -Oz)
  endif()
endif()
# No fused multiply-add where the source has a multiply and an add: the simulation must give the same
# results on every build (a recorded run replays exactly), and a target with FMA (arm64, or x86 with
# -march) would otherwise round some of its sums differently from one without (wasm).
target_compile_options(bl_options INTERFACE -ffp-contract=off)
target_include_directories(bl_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(bl_options INTERFACE GLM_FORCE_RADIANS GLM_ENABLE_EXPERIMENTAL)
if(BL_SANITIZE)
  target_compile_options(bl_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                              -fno-sanitize-recover=undefined)
  target_link_options(bl_options INTERFACE -fsanitize=address,undefined)
endif()

# bl_module(NAME DIR dir [EXCLUDE subdir...] DEPS ...): a static library from every .cpp in dir and its
# subfolders, but for the subfolders named in EXCLUDE (modules of their own).
function(bl_module name)
  cmake_parse_arguments(M "" "DIR" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  foreach(sub ${M_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "/${M_DIR}/${sub}/")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC bl_options ${M_DEPS})
  else()
    # A layer that has no sources yet still links for its dependants.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE bl_options ${M_DEPS})
  endif()
endfunction()

# bl_test(NAME DIR dir DEPS ...): one GoogleTest executable from every .cpp in dir.
function(bl_test name)
  cmake_parse_arguments(M "" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE bl_options ${M_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Tests load the generated clips and sprites from the build's asset folder.
  if(TARGET bl_generated_assets)
    add_dependencies(${name} bl_generated_assets)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "BL_ASSET_DIR=${PROJECT_BINARY_DIR}/assets")
endfunction()
