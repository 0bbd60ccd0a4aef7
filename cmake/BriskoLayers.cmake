# The layer rule: the logic (src/model, src/guard, the platform interfaces in src/platform,
# the cat's engine in src/cat, the windows' logic in src/menubar) builds on QtCore and QtGui only. Not linking a library is not
# enough: Qt's include base reaches <QtWidgets/QMenu> from any Qt target and <X11/Xlib.h> is in
# /usr/include. So the logic targets see a folder of stand-ins first, one for every header of
# Qt Widgets, Qt WebEngine, Qt WebChannel and Xlib, each of which stops the build by name.

set(BRISKO_LAYER_STUBS ${CMAKE_BINARY_DIR}/layer-rule/include)

function(_brisko_stub_headers)
  get_target_property(core_dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  set(qt_base "")
  foreach(dir ${core_dirs})
    if(dir MATCHES "^(.*)/QtCore$")
      set(qt_base ${CMAKE_MATCH_1})
    endif()
  endforeach()
  if(NOT qt_base)
    message(FATAL_ERROR "Cannot find Qt's include folder for the layer rule")
  endif()
  find_path(BRISKO_X11_INCLUDE X11/Xlib.h REQUIRED)

  # Names that QtGui or QtCore also ship (qaction.h, qshortcut.h, ...) stay reachable flat.
  file(GLOB allowed RELATIVE ${qt_base}/QtGui ${qt_base}/QtGui/*)
  file(GLOB allowed_core RELATIVE ${qt_base}/QtCore ${qt_base}/QtCore/*)
  list(APPEND allowed ${allowed_core})

  file(GLOB modules RELATIVE ${qt_base} ${qt_base}/QtWidgets ${qt_base}/QtWebEngine*
       ${qt_base}/QtWebChannel)
  set(stubs "")
  foreach(module ${modules})
    file(GLOB headers LIST_DIRECTORIES false RELATIVE ${qt_base}/${module} ${qt_base}/${module}/*)
    foreach(header ${headers})
      list(APPEND stubs "${module}/${header}|${module}")
      # <QtWidgets> itself would be a file where the folder of the same name is.
      if(NOT header IN_LIST allowed AND NOT header STREQUAL module)
        list(APPEND stubs "${header}|${module}")
      endif()
    endforeach()
  endforeach()
  file(GLOB_RECURSE x11 LIST_DIRECTORIES false RELATIVE ${BRISKO_X11_INCLUDE}
       ${BRISKO_X11_INCLUDE}/X11/*)
  foreach(header ${x11})
    list(APPEND stubs "${header}|X11")
  endforeach()

  string(SHA1 key "${stubs}")
  set(stamp ${BRISKO_LAYER_STUBS}/.stamp)
  if(EXISTS ${stamp})
    file(READ ${stamp} old)
    if(old STREQUAL key)
      return()
    endif()
  endif()
  file(REMOVE_RECURSE ${BRISKO_LAYER_STUBS})
  foreach(entry ${stubs})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 module)
    file(WRITE ${BRISKO_LAYER_STUBS}/${name}
      "#error \"layer rule: <${name}> is a ${module} header, and the logic (src/model, src/guard, "
      "src/platform, src/cat, src/menubar) builds on QtCore and QtGui only. Widgets and web views go in a "
      "view folder (src/<subsystem>/view), X11 in src/platform/linux.\"\n")
  endforeach()
  file(WRITE ${stamp} "${key}")
endfunction()
_brisko_stub_headers()

# Marks a target as logic: the stand-ins come before every other include folder.
function(brisko_logic_layer target)
  target_include_directories(${target} BEFORE PRIVATE ${BRISKO_LAYER_STUBS})
endfunction()
