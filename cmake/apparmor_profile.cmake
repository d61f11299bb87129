# Run by `cmake --install`: writes grade_case's AppArmor profile for the program as installed, so
# the path in it is that of the prefix given at install time (its links resolved, as AppArmor
# matches a program by its real path). Wants `template`, the profile with @GRADE_CASE_PROGRAM@
# and @GRADE_CASE_PROFILE@ in it.
set(grade_case_bin "${CMAKE_INSTALL_PREFIX}/bin")
if("$ENV{DESTDIR}" STREQUAL "")
  file(REAL_PATH "${grade_case_bin}" grade_case_bin)
endif()
set(GRADE_CASE_PROGRAM "${grade_case_bin}/grade_case")
set(GRADE_CASE_PROFILE "${CMAKE_INSTALL_PREFIX}/share/grade_case/apparmor/grade_case")
message(STATUS "Installing: $ENV{DESTDIR}${GRADE_CASE_PROFILE}")
configure_file("${template}" "$ENV{DESTDIR}${GRADE_CASE_PROFILE}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "$ENV{DESTDIR}${GRADE_CASE_PROFILE}")
