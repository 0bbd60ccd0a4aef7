# Run at install time for the Debian package (the "browsers" component): our host's
# description for the Chromium family in the data folder and Firefox's in its own folder, each
# naming the installed host, and our extension in the browser folders that load one for every
# user (Firefox's packed one among them), all made from the browser table by browser-files.
# The links under /etc are the maintainer scripts' to make.

function(brisko_full out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

brisko_full(brisko_data "${brisko_datadir}")
brisko_full(brisko_libexec "${brisko_libexecdir}")

string(RANDOM LENGTH 12 brisko_run)
set(brisko_out "${brisko_work}/${brisko_run}")
execute_process(
  COMMAND "${brisko_browser_files}" stage "${brisko_out}" "${brisko_data}/brisko-desk"
    "${brisko_libexec}/brisko-desk/brisko-native-host" "${brisko_xpi}"
  RESULT_VARIABLE brisko_result)
if(NOT brisko_result EQUAL 0)
  message(FATAL_ERROR "browser-files could not stage the browsers' files (${brisko_result})")
endif()
file(INSTALL "${brisko_out}/" DESTINATION "/" USE_SOURCE_PERMISSIONS)
file(REMOVE_RECURSE "${brisko_out}")
