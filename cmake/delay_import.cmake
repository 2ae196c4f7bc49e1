# Delay-load import libraries: a DLL named here is loaded at the program's first call into it rather than
# with the program, so libraries that start-up never calls (file and print dialogs, the spooler) cost nothing
# until used. The exports come from the toolchain's own import library; dlltool writes the delay-load form,
# whose calls go through __delayLoadHelper2 of the mingw-w64 runtime.
#   varnel_delay_import(<variable> <library> <dll>)  sets <variable> to the path of lib<library>_delay.a
# The 32-bit delay-load thunks dlltool writes jump to address 0 at the first call (seen under Wine), so the
# 32-bit build links the library as usual.
function(varnel_delay_import var lib dll)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(${var} ${lib} PARENT_SCOPE)
    return()
  endif()
  set(out "${CMAKE_BINARY_DIR}/delay/lib${lib}_delay.a")
  set(def "${CMAKE_BINARY_DIR}/delay/${lib}.def")
  if(NOT EXISTS "${out}")
    find_library(implib_${lib} NAMES lib${lib}.a REQUIRED NO_CACHE)
    execute_process(COMMAND ${CMAKE_NM} "${implib_${lib}}" OUTPUT_VARIABLE syms ERROR_QUIET)
    string(REGEX MATCHALL " I __imp_[^\r\n]+" imports "${syms}")
    set(names)
    foreach(item ${imports})
      string(REPLACE " I __imp_" "" name "${item}")
      list(APPEND names "${name}")
    endforeach()
    list(REMOVE_DUPLICATES names)
    list(LENGTH names count)
    if(count EQUAL 0)
      message(FATAL_ERROR "no exports found in ${implib_${lib}}")
    endif()
    list(JOIN names "\n" body)
    file(WRITE "${def}" "LIBRARY ${dll}\nEXPORTS\n${body}\n")
    execute_process(COMMAND ${CMAKE_DLLTOOL} --input-def "${def}" --output-delaylib "${out}" --dllname ${dll}
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dlltool could not write ${out}")
    endif()
  endif()
  set(${var} "${out}" PARENT_SCOPE)
endfunction()
