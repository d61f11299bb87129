# Writes this problem as a package of the problem format into OUT (made anew): problem.yaml and the
# statement from packaging/package/, the ten cases test_case5 writes as data/secret/41.in and
# 41.ans ... 50.in and 50.ans, the example solutions as submissions/ (each a folder with the header
# it shares; memory_limit_exceeded/ becomes run_time_error/, which is how the format judges a run
# over the memory limit), and verify_case's reader as the input validator.
# cmake -DTEST_CASE5=... -DSOURCE_DIR=... -DOUT=... -P problem_package.cmake
foreach(var TEST_CASE5 SOURCE_DIR OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "problem_package.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/data/secret ${OUT}/problem_statement ${OUT}/.cases)
configure_file(${SOURCE_DIR}/packaging/package/problem.yaml ${OUT}/problem.yaml COPYONLY)
configure_file(${SOURCE_DIR}/packaging/package/problem.en.tex ${OUT}/problem_statement/problem.en.tex COPYONLY)

execute_process(COMMAND ${TEST_CASE5} WORKING_DIRECTORY ${OUT}/.cases RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "test_case5 failed (${status})")
endif()
foreach(t RANGE 41 50)
  file(RENAME ${OUT}/.cases/.${t}.in ${OUT}/data/secret/${t}.in)
  file(RENAME ${OUT}/.cases/.${t}.out ${OUT}/data/secret/${t}.ans)
endforeach()
file(REMOVE_RECURSE ${OUT}/.cases)

set(header ${SOURCE_DIR}/examples/solutions/case_input.h)
file(GLOB sources ${SOURCE_DIR}/examples/solutions/*/*.cpp)
foreach(source IN LISTS sources)
  get_filename_component(name ${source} NAME_WE)
  get_filename_component(kind_dir ${source} DIRECTORY)
  get_filename_component(kind ${kind_dir} NAME)
  if(kind STREQUAL "memory_limit_exceeded")
    set(kind run_time_error)
  endif()
  set(dir ${OUT}/submissions/${kind}/${name})
  file(READ ${source} text)
  string(REPLACE "#include \"../case_input.h\"" "#include \"case_input.h\"" text "${text}")
  file(WRITE ${dir}/${name}.cpp "${text}")
  configure_file(${header} ${dir}/case_input.h COPYONLY)
endforeach()

set(validator ${OUT}/input_validators/verify_case)
file(MAKE_DIRECTORY ${validator})
foreach(f verify/reader.h verify/reader.cpp verify/check_case.h verify/check_case.cpp packaging/package/validate_input.cpp)
  configure_file(${SOURCE_DIR}/${f} ${validator}/ COPYONLY)
endforeach()
message(STATUS "The package is in ${OUT}")
