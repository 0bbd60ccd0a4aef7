# Run by `cmake --install` once the prefix is known: the files that name where the program
# was installed. The desktop entry starts the installed program by its whole path, so the
# menu finds it in any prefix; the help page shows the installed extension's folder.

function(brisko_full out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# A path as an Exec value: quoted when the desktop entry standard asks for it, and then
# its string escapes on top.
function(brisko_exec_value out path)
  # A lone "%" would read as a field code.
  string(REPLACE "%" "%%" path "${path}")
  set(quote FALSE)
  foreach(reserved " " "\t" "\"" "'" "\\" ">" "<" "~" "|" "&" ";" "$" "*" "?" "#" "(" ")" "`")
    string(FIND "${path}" "${reserved}" at)
    if(NOT at EQUAL -1)
      set(quote TRUE)
    endif()
  endforeach()
  if(quote)
    foreach(escaped "\\" "\"" "`" "$")
      string(REPLACE "${escaped}" "\\${escaped}" path "${path}")
    endforeach()
    set(path "\"${path}\"")
  endif()
  string(REPLACE "\\" "\\\\" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

brisko_full(brisko_bin "${brisko_bindir}")
brisko_full(brisko_data "${brisko_datadir}")

# A folder of this run's own: a package build and a plain install may run at once.
string(RANDOM LENGTH 12 brisko_run)
set(brisko_out "${brisko_work}/${brisko_run}")

file(READ "${brisko_source_data}/${brisko_app_id}.desktop.in" brisko_entry)
brisko_exec_value(brisko_exec "${brisko_bin}/brisko-desk")
string(REPLACE "@BRISKO_PROGRAM@" "${brisko_exec}" brisko_entry "${brisko_entry}")
string(REPLACE "@BRISKO_APP_ID@" "${brisko_app_id}" brisko_entry "${brisko_entry}")
file(WRITE "${brisko_out}/${brisko_app_id}.desktop" "${brisko_entry}")
file(INSTALL "${brisko_out}/${brisko_app_id}.desktop" DESTINATION "${brisko_data}/applications")

# The help page is filled in from the browser table by the program's own code.
execute_process(COMMAND "${brisko_browser_files}" help "${brisko_help_page}"
    "${brisko_out}/automation.html" "${brisko_data}/brisko-desk/browser-extension"
  RESULT_VARIABLE brisko_result)
if(NOT brisko_result EQUAL 0)
  message(FATAL_ERROR "The help page could not be made: ${brisko_result}")
endif()
file(INSTALL "${brisko_out}/automation.html" DESTINATION "${brisko_data}/brisko-desk/help")

file(REMOVE_RECURSE "${brisko_out}")
