# The bridge's concurrency test once more under ThreadSanitizer, with the lock-order checks on.
# Included by helper/CMakeLists.txt for native builds.
set(BRIDGE_TSAN_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/../tests/bridge_concurrency_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../core/log.cpp)
file(GLOB BRIDGE_TSAN_LIB CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/../json/*.cpp)
add_executable(bridge_tsan_tests ${BRIDGE_TSAN_SOURCES} ${BRIDGE_TSAN_LIB})
target_include_directories(bridge_tsan_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_compile_definitions(bridge_tsan_tests PRIVATE BOOST_ASIO_NO_DEPRECATED
  RAVIK_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/../tests/data")
target_compile_options(bridge_tsan_tests PRIVATE -fsanitize=thread -UNDEBUG -O1 -g -Wno-tsan)
target_link_options(bridge_tsan_tests PRIVATE -fsanitize=thread)
target_link_libraries(bridge_tsan_tests PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
add_test(NAME bridge_tsan COMMAND bridge_tsan_tests)
set_tests_properties(bridge_tsan PROPERTIES TIMEOUT 120 ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1")
