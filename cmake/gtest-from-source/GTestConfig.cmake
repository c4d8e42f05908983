# The Windows build compiles GoogleTest from Debian's sources (cmake/WindowsBuild.cmake); this
# stands in for the installed package's config, so that find_package(GTest) takes those
# targets.
if(TARGET GTest::gtest AND TARGET GTest::gtest_main AND TARGET GTest::gmock)
  set(GTest_FOUND TRUE)
else()
  set(GTest_FOUND FALSE)
  set(GTest_NOT_FOUND_MESSAGE "GoogleTest's targets are not defined: the build adds them from /usr/src/googletest before find_package(GTest)")
endif()
