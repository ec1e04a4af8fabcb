# System libraries the program needs only after its window is on screen (the browser control's OLE,
# the shell, the network, the accessibility library a screen reader's first question needs), loaded the first time one of their functions is called rather than when
# the program starts; each was a few milliseconds of start-up under Wine.
#
# cz_delay_import(<name>) makes the target cz_delay_<name>, to link instead of <name>: a delay-import
# library made by dlltool from delay-imports/<name>.def, which lists the functions the code calls. A
# call to a function missing from the list does not link (for shell32, which g++ links by default,
# it would be imported the ordinary way; tests/windows/package-contents checks the import table).
# The libraries are loaded by name, as system libraries Windows takes from its own folder.
#
# On x86 a __stdcall function's symbol carries its argument bytes (CoCreateInstance@20), so the list
# is written again with each name as the system's import library lib<name>.a spells it, and the library
# made from it (--kill-at) still asks the DLL for the plain name.
function(cz_delay_import name)
  set(def "${PROJECT_SOURCE_DIR}/cmake/delay-imports/${name}.def")
  set(dir "${PROJECT_BINARY_DIR}/delay-imports")
  set(lib "${dir}/lib${name}-delay.a")
  set(x86_options)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${def}")
    find_library(CZ_SYSTEM_IMPORT_LIB_${name} NAMES ${name} REQUIRED)
    execute_process(COMMAND "${CMAKE_NM}" -g "${CZ_SYSTEM_IMPORT_LIB_${name}}" OUTPUT_VARIABLE symbols
                    COMMAND_ERROR_IS_FATAL ANY)
    file(STRINGS "${def}" lines)
    set(decorated)
    foreach(line IN LISTS lines)
      if(line MATCHES "^[A-Za-z_][A-Za-z0-9_]*$" AND NOT line STREQUAL "EXPORTS")
        string(REGEX MATCH "__imp__${line}@[0-9]+" found "${symbols}")
        if(NOT found)
          message(FATAL_ERROR "${name}.def: ${CZ_SYSTEM_IMPORT_LIB_${name}} has no __stdcall ${line}")
        endif()
        string(REPLACE "__imp__" "" line "${found}")
      endif()
      string(APPEND decorated "${line}\n")
    endforeach()
    set(def "${dir}/${name}-x86.def")
    file(CONFIGURE OUTPUT "${def}" CONTENT "${decorated}" @ONLY)
    set(x86_options --kill-at)
  endif()
  add_custom_command(
    OUTPUT "${lib}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${dir}"
    COMMAND "${CMAKE_DLLTOOL}" --input-def "${def}" --output-delaylib "${lib}" --dllname "${name}.dll"
            ${x86_options}
    DEPENDS "${def}"
    COMMENT "Delay-import library for ${name}.dll"
    VERBATIM)
  add_custom_target(cz_delay_${name}_library DEPENDS "${lib}")
  add_library(cz_delay_${name} INTERFACE)
  add_dependencies(cz_delay_${name} cz_delay_${name}_library)
  target_link_libraries(cz_delay_${name} INTERFACE "${lib}")
endfunction()

if(NOT CMAKE_DLLTOOL)
  message(FATAL_ERROR "the delay-import libraries need dlltool (binutils-mingw-w64)")
endif()
foreach(name oleacc ole32 oleaut32 shell32 ws2_32)
  cz_delay_import(${name})
endforeach()
