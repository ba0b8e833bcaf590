# tavrel.exe: a wide entry (UTF-16 arguments), the application manifest, and
# everything linked statically so that only system DLLs are needed.
enable_language(RC)
add_executable(tavrel main_windows.cpp tavrel.rc)
target_link_libraries(tavrel PRIVATE tavrel_core)
target_link_options(tavrel PRIVATE -municode -static)
set_property(SOURCE tavrel.rc APPEND PROPERTY OBJECT_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tavrel.manifest)
install(TARGETS tavrel RUNTIME DESTINATION bin)
