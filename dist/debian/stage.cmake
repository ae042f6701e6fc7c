# Run by CPack on the staging tree before the Debian package is made: what
# Debian wants of a package that `cmake --install` has no need for. The
# manual pages and the changelog compressed with gzip -9n (no name, no time,
# so the same bytes every time), the machine-readable copyright file, the
# lintian overrides.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man1/*.1")
file(GLOB_RECURSE doc_dirs LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/mireway")
list(FILTER doc_dirs INCLUDE REGEX "/share/doc/mireway$")
if(NOT pages OR NOT doc_dirs)
  message(FATAL_ERROR "stage.cmake: no manual pages or documents under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
list(GET doc_dirs 0 doc_dir)
get_filename_component(share_dir "${doc_dir}/../.." ABSOLUTE)

foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9 -n -f "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(COPY "${CPACK_MIREWAY_DEBIAN_DIR}/copyright" DESTINATION "${doc_dir}")
file(COPY "${CPACK_MIREWAY_DEBIAN_DIR}/changelog" DESTINATION "${doc_dir}")
execute_process(COMMAND gzip -9 -n -f "${doc_dir}/changelog" COMMAND_ERROR_IS_FATAL ANY)
file(MAKE_DIRECTORY "${share_dir}/lintian/overrides")
file(READ "${CPACK_MIREWAY_DEBIAN_DIR}/lintian-overrides" overrides)
string(REGEX REPLACE "(^|\n)#[^\n]*" "" overrides "${overrides}")
string(STRIP "${overrides}" overrides)
file(WRITE "${share_dir}/lintian/overrides/mireway" "${overrides}\n")
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  file(CHMOD "${path}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
  file(CHMOD "${program}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                          WORLD_READ WORLD_EXECUTE)
endforeach()
