# cmake -DNM=nm -DBINARY=path/to/mfcc -DEXPECT_CLONES=ON|OFF -P check_vector_clones.cmake
# Fails unless BINARY holds AVX2 clones of the DSP loops exactly when
# EXPECT_CLONES is on: proof that VOWELSTART_VECTOR_CLONES reached the build
# whose results the SPTK comparison then checks.
execute_process(COMMAND ${NM} ${BINARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} ${BINARY} failed (${status})")
endif()
string(REGEX MATCHALL "[^\n]*\\.avx2\n" clones "${symbols}")
list(LENGTH clones count)
if(EXPECT_CLONES AND count EQUAL 0)
  message(FATAL_ERROR "${BINARY} has no AVX2 clones, though VOWELSTART_VECTOR_CLONES is on")
elseif(NOT EXPECT_CLONES AND count GREATER 0)
  message(FATAL_ERROR "${BINARY} has ${count} AVX2 clones, though VOWELSTART_VECTOR_CLONES is off")
endif()
message(STATUS "${BINARY}: ${count} AVX2 clones")
