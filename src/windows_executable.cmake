# tavrel.exe: a wide entry (UTF-16 arguments), the application manifest and
# the version resource (both written from project()), and everything linked
# statically so that only system DLLs are needed.
enable_language(RC)
set(windows_resources ${CMAKE_CURRENT_BINARY_DIR}/windows)
configure_file(tavrel.manifest.in ${windows_resources}/tavrel.manifest @ONLY)
configure_file(tavrel.rc.in ${windows_resources}/tavrel.rc @ONLY)
set(TAVREL_WINDOWS_RC ${windows_resources}/tavrel.rc CACHE INTERNAL "")
add_executable(tavrel main_windows.cpp ${TAVREL_WINDOWS_RC})
target_link_libraries(tavrel PRIVATE tavrel_core)
# No time stamp in the PE header: two builds of one commit give the same exe.
# A release build is stripped by the linker, since strip would put the time in.
target_link_options(tavrel PRIVATE -municode -static -Wl,--no-insert-timestamp
  $<$<CONFIG:Release>:-s>)
set_property(SOURCE ${TAVREL_WINDOWS_RC} APPEND PROPERTY OBJECT_DEPENDS
  ${windows_resources}/tavrel.manifest)
install(TARGETS tavrel RUNTIME DESTINATION bin)
