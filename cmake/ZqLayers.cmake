# Helpers shared by the layer and test folders.

# zq_require_folder(DIR): stops the configuration when DIR (relative to the
# source folder) has no CMakeLists.txt, so a missing layer is never skipped.
function(zq_require_folder dir)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    message(FATAL_ERROR "${dir}/CMakeLists.txt is missing: every layer in the list has its folder")
  endif()
endfunction()

# zq_layer(NAME [DEPS lib...]): a static library zq_NAME from every .cpp/.c in
# the calling folder (not its subfolders); headers are included as "NAME/x.h".
function(zq_layer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(zq_${name} STATIC ${srcs})
  target_include_directories(zq_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(zq_${name} PUBLIC ${ARG_DEPS})
endfunction()

# zq_tests(LAYER [LIBS lib...] [LABELS label...] [LOCK name] [ONLY stem...]):
# one GoogleTest program per test_*.cpp in the calling folder (with ONLY: per
# test_STEM.cpp named), each test case registered with CTest. Files named test_*_support.cpp or support_*.cpp are linked into every
# program. Cases with the same LOCK never run at the same time (tests that move
# the X pointer or type keys take the lock "xinput").
function(zq_tests layer)
  cmake_parse_arguments(ARG "" "LOCK" "LIBS;LABELS;ONLY" ${ARGN})
  set(lock "")
  if(ARG_LOCK)
    set(lock " RESOURCE_LOCK \"${ARG_LOCK}\"")
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  if(ARG_ONLY)
    list(TRANSFORM ARG_ONLY REPLACE "(.+)" "${CMAKE_CURRENT_SOURCE_DIR}/test_\\1.cpp")
    set(tests ${ARG_ONLY})
  endif()
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support_*.cpp)
  set(labels ${layer} ${ARG_LABELS})
  foreach(src IN LISTS tests)
    get_filename_component(stem ${src} NAME_WE)
    set(target ${layer}_${stem})
    add_executable(${target} ${src} ${support})
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    gtest_discover_tests(${target}
      TEST_PREFIX "${layer}."
      DISCOVERY_MODE PRE_TEST)
    # Labels are set by a script of our own that runs after discovery: the
    # discovery's PROPERTIES flattens a list of labels into stray arguments.
    set(labels_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
    file(WRITE ${labels_file}
      "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\"${lock})\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_file})
  endforeach()
endfunction()

# zq_link_resources(DIR): gives every folder under DIR (DIR included) that
# receives programs a link "resources" to the build's resource folder, so a
# program finds it beside itself as the installed application does.
function(zq_link_resources dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(bin DIRECTORY ${dir} PROPERTY BINARY_DIR)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(out ${t} RUNTIME_OUTPUT_DIRECTORY)
      if(NOT out OR out MATCHES "\\$<")
        set(out ${bin})
      endif()
      if(NOT out STREQUAL CMAKE_BINARY_DIR AND NOT IS_SYMLINK ${out}/resources)
        file(MAKE_DIRECTORY ${out})
        file(CREATE_LINK ${ZQ_RESOURCES} ${out}/resources SYMBOLIC)
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    zq_link_resources(${sub})
  endforeach()
endfunction()
