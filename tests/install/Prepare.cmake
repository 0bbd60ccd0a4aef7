# The install tests' fixtures, run by CTest before them: the build installed into a folder of
# the tests' own (`cmake --install`, DESTDIR, prefix /usr), or made into a Debian package there.
#   cmake -DWHAT=install|package -DBUILD=<build folder> -DOUT=<folder> [-DCPACK=<cpack>] -P Prepare.cmake
file(REMOVE_RECURSE "${OUT}")
if(WHAT STREQUAL "install")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${OUT}/root
      ${CMAKE_COMMAND} --install ${BUILD} --prefix /usr
    RESULT_VARIABLE result)
elseif(WHAT STREQUAL "package")
  execute_process(
    COMMAND ${CPACK} -G DEB --config ${BUILD}/CPackConfig.cmake -B ${OUT}
    RESULT_VARIABLE result)
else()
  message(FATAL_ERROR "WHAT must be install or package")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${WHAT} failed (${result})")
endif()
