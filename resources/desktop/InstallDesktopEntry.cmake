# Runs at install time, when the prefix is final (cmake --install --prefix may change it):
# the desktop entry names the installed program by its full path, so that it starts whether
# or not that folder is on the desktop's PATH.
# In: BRISALLO_BINDIR, BRISALLO_DATADIR (absolute, or relative to the prefix),
#     BRISALLO_DESKTOP_IN, BRISALLO_DESKTOP_OUT.
function(brisallo_installed_path result dir)
    if(IS_ABSOLUTE "${dir}")
        set(${result} "${dir}" PARENT_SCOPE)
    else()
        set(${result} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
    endif()
endfunction()

brisallo_installed_path(bindir "${BRISALLO_BINDIR}")
brisallo_installed_path(datadir "${BRISALLO_DATADIR}")
set(program "${bindir}/brisallo")
# These would need escaping in the entry's Exec line; refuse them rather than guess.
if(program MATCHES "[\"`$\\\\%\n]")
    message(FATAL_ERROR "The desktop entry cannot name a program at \"${program}\"")
endif()
configure_file("${BRISALLO_DESKTOP_IN}" "${BRISALLO_DESKTOP_OUT}" @ONLY)
file(INSTALL DESTINATION "${datadir}/applications" TYPE FILE FILES "${BRISALLO_DESKTOP_OUT}")
