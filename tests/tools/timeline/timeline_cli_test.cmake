# The converter's command line on the fuzz seed document: convert writes one
# file per track and the stamp, check accepts them, check refuses a changed
# or missing file, dump prints the keys, and a broken document converts
# nothing. Run with -DTOOL=<timeline> -DSEED=<document> -DWORK=<scratch dir>.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run expect)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expect)
    message(FATAL_ERROR "${ARGN}: exit ${rc}, wanted ${expect}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run(0 ${TOOL} convert ${SEED} ${WORK} ${WORK}/stamp)
foreach(f sync_cam.x.vemb sync_z.vemb stamp)
  if(NOT EXISTS ${WORK}/${f})
    message(FATAL_ERROR "convert did not write ${f}")
  endif()
endforeach()
file(SIZE ${WORK}/sync_cam.x.vemb size)
if(NOT size EQUAL 22)
  message(FATAL_ERROR "sync_cam.x.vemb holds ${size} bytes, wanted 4 + 2 x 9")
endif()
run(0 ${TOOL} check ${SEED} ${WORK})

run(0 ${TOOL} dump ${WORK}/sync_z.vemb)
if(NOT out MATCHES "2 keys\n +8 +0 linear \\(1\\)\n +24 +180 quadratic \\(3\\)\n")
  message(FATAL_ERROR "dump printed:\n${out}")
endif()

file(WRITE ${WORK}/sync_z.vemb "\n\n\n\n")
run(1 ${TOOL} check ${SEED} ${WORK})
run(1 ${TOOL} dump ${WORK}/sync_z.vemb)
file(REMOVE ${WORK}/sync_z.vemb)
run(1 ${TOOL} check ${SEED} ${WORK})

file(WRITE ${WORK}/broken.rocket "<sync rows=\"8\"><tracks><track name=\"q\"><key row=\"9\" value=\"0\" interpolation=\"0\"/></track></tracks></sync>")
run(1 ${TOOL} convert ${WORK}/broken.rocket ${WORK})
if(EXISTS ${WORK}/sync_q.vemb)
  message(FATAL_ERROR "a refused document still wrote a track file")
endif()
run(2 ${TOOL} convert)
file(REMOVE_RECURSE ${WORK})
