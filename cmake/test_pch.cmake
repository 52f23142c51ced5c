# The test programs' headers that nearly every source includes (GoogleTest, GoogleMock, the JSON
# library, the standard library) are parsed once into a precompiled header instead of once in
# every source. A precompiled header serves only compilations that define the same feature
# macros, and those that use POCO define glibc's: they have a host of their own.
set(qbd_test_pch_headers <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> <algorithm>
  <chrono> <filesystem> <fstream> <functional> <map> <memory> <optional> <set> <stdexcept>
  <string> <thread> <vector>)

function(qbd_test_pch_host name)
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/testing/precompiled.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} Qt5::Core GTest::gtest GTest::gmock
    nlohmann_json::nlohmann_json project_options)
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  target_precompile_headers(${name} PRIVATE ${qbd_test_pch_headers})
endfunction()

qbd_test_pch_host(qbd_test_pch)
qbd_test_pch_host(qbd_test_pch_poco Poco::Foundation)

get_property(programs GLOBAL PROPERTY QBD_TEST_PROGRAMS)
foreach(program IN LISTS programs)
  if(program MATCHES "^(controller|identity)_")
    target_precompile_headers(${program} REUSE_FROM qbd_test_pch_poco)
  else()
    target_precompile_headers(${program} REUSE_FROM qbd_test_pch)
  endif()
endforeach()
