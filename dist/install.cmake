# What `cmake --install` puts where, under GNUInstallDirs: the programs, their
# manual pages, the documents and examples, and the door's systemd units
# with ExecStart naming the installed door. Components: programs, manual,
# documents, service (and dos in the DOS preset's build).
include(GNUInstallDirs)

set(MIREWAY_SYSTEMD_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Where the systemd units go, under the prefix unless absolute")

install(TARGETS mireway mireway-door RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
if(TARGET mireway-export)
  install(TARGETS mireway-export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/man/mireway.1 ${PROJECT_SOURCE_DIR}/man/mireway-door.1
              ${PROJECT_SOURCE_DIR}/man/mireway-export.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documents)
# The README links the documents under docs/ by relative path; beside it
# they resolve as they do in the tree.
file(GLOB MIREWAY_DOCUMENTS ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${MIREWAY_DOCUMENTS} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT documents)
install(FILES ${PROJECT_SOURCE_DIR}/dist/examples/DOOR32.SYS ${PROJECT_SOURCE_DIR}/dist/examples/sshd-mireway.conf
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT documents)

# The unit names the door where it is installed: the prefix is known only at
# install time (--prefix), so the unit is made then, beside a copy per
# prefix so that two installs at once do not share it. DESTDIR (packaging)
# stages the files but is no part of the path the unit names.
#
# The service's sandbox hides /home, /root and /run/user (ProtectHome=yes)
# and gives it a /tmp and /var/tmp of its own (PrivateTmp=yes, which
# DynamicUser=yes implies anyway): a door installed under any of them
# cannot be started by systemd (status 203/EXEC), so such an install of
# the units is refused. MIREWAY_UNITS_NOT_FOR_SYSTEMD=1 in the environment
# installs them all the same, for checking the files rather than running
# them (the release tests do).
install(CODE "
  set(door \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/mireway-door\")
  foreach(hidden /home /root /run/user /tmp /var/tmp)
    string(FIND \"\${door}/\" \"\${hidden}/\" at)
    if(at EQUAL 0 AND NOT \"\$ENV{MIREWAY_UNITS_NOT_FOR_SYSTEMD}\" STREQUAL 1)
      message(FATAL_ERROR \"mireway-door@.service would start \${door}, under \${hidden}, \"
        \"which the service's sandbox hides (ProtectHome=yes, PrivateTmp=yes): systemd could not start \"
        \"it. Install with a prefix outside /home, /root, /run/user, /tmp and /var/tmp, or without the \"
        \"service component.\")
    endif()
  endforeach()
" COMPONENT service)
install(FILES ${PROJECT_SOURCE_DIR}/dist/systemd/mireway-door.socket DESTINATION ${MIREWAY_SYSTEMD_UNIT_DIR}
        COMPONENT service)
install(CODE "
  set(MIREWAY_INSTALLED_DOOR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/mireway-door\")
  set(unit_dir \"${MIREWAY_SYSTEMD_UNIT_DIR}\")
  if(NOT IS_ABSOLUTE \"\${unit_dir}\")
    set(unit_dir \"\${CMAKE_INSTALL_PREFIX}/\${unit_dir}\")
  endif()
  string(MD5 prefix_id \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(made \"${PROJECT_BINARY_DIR}/dist/systemd/\${prefix_id}/mireway-door@.service\")
  configure_file(\"${PROJECT_SOURCE_DIR}/dist/systemd/mireway-door@.service.in\" \"\${made}\" @ONLY)
  file(INSTALL DESTINATION \"\${unit_dir}\" TYPE FILE FILES \"\${made}\")
  get_filename_component(made_dir \"\${made}\" DIRECTORY)
  file(REMOVE_RECURSE \"\${made_dir}\")
" COMPONENT service)
