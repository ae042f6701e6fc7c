# mandoc -T lint -W warning on each page: anything it says is a failure.
foreach(page IN LISTS PAGES)
  execute_process(COMMAND ${MANDOC} -T lint -W warning ${page} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT result EQUAL 0 OR NOT output STREQUAL "")
    message(SEND_ERROR "${page}: mandoc exits ${result}:\n${output}")
  endif()
endforeach()
message(STATUS "mandoc -T lint -W warning: clean on ${PAGES}")
