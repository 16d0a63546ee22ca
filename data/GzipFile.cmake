# cmake -DINPUT=<file> -DOUTPUT=<file.gz> -P GzipFile.cmake
# Compresses one file the way Debian wants it: best compression, no name or time stamp inside.
execute_process(COMMAND gzip -9n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed for ${INPUT}")
endif()
