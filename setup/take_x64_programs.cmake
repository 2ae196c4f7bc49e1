# Copies the x64 programs that the x86 Setup carries from the x64 tree's dist folder (FROM) into the x86
# build tree (TO), each only when it changed; stops the build when one is missing.
#   cmake -DFROM=<dist/x86_64> -DTO=<folder> -P take_x64_programs.cmake
set(names VarnelDesk.exe pdfium.dll VarnelOffice64.dll)
foreach(name ${names})
  if(NOT EXISTS "${FROM}/${name}")
    message(FATAL_ERROR "Setup.exe carries the x64 programs, and ${FROM}/${name} is missing: "
                        "build x86_64 before i686 (scripts/build.sh x86_64 i686).")
  endif()
endforeach()
file(MAKE_DIRECTORY "${TO}")
foreach(name ${names})
  file(COPY_FILE "${FROM}/${name}" "${TO}/${name}" ONLY_IF_DIFFERENT)
endforeach()
