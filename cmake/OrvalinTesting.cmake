find_package(GTest REQUIRED)
include(GoogleTest)

# orvalin_add_test(NAME [GUI] SOURCES ... LIBS ... [LABELS ...] [RESOURCE_LOCK name]): one GoogleTest program,
# each case a CTest test. GUI programs get a main that makes the application object.
function(orvalin_add_test name)
  cmake_parse_arguments(T "GUI;RUN_SERIAL" "RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE ${T_LIBS} orvalin_guitestsupport orvalin_testsupport GTest::gtest)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} orvalin_testsupport GTest::gtest GTest::gtest_main)
  endif()
  # Qt's strings and URLs print as text in a failure.
  target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/QtPrinters.h)
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  if(T_RUN_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ${properties}
    DISCOVERY_TIMEOUT 60)
endfunction()
