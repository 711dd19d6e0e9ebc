# Makes the Praat plugin's zip: the plugin's scripts with vowelstart-corpus
# in its bin/, so that, unzipped into Praat's preferences folder, it works
# with nothing else installed.
#   cmake -DPLUGIN=<praat/plugin_vowelstart> -DPROGRAM=<vowelstart-corpus> -DSTAGE=<dir>
#         -DZIP=<file.zip> -P praat-plugin-zip.cmake
foreach(variable PLUGIN PROGRAM STAGE ZIP)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "praat-plugin-zip: ${variable} is not set")
  endif()
endforeach()
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE}/plugin_vowelstart/bin)
file(GLOB scripts ${PLUGIN}/*.praat ${PLUGIN}/*.proc)
file(COPY ${scripts} DESTINATION ${STAGE}/plugin_vowelstart)
file(COPY ${PROGRAM} DESTINATION ${STAGE}/plugin_vowelstart/bin
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip plugin_vowelstart
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "praat-plugin-zip: could not write ${ZIP}")
endif()
