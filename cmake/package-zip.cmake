# The package step of CPack's External generator: CPack has staged the installed files in
# CPACK_TEMPORARY_DIRECTORY, and write-zip.py packs them into the release zip, with its names in code
# page 936 and a UTF-8 copy of each (CPack's own ZIP generator writes UTF-8 names alone, which
# Windows 7's zip folder garbles). CPack leaves the generator's metadata (<package>.json) beside the zip.
set(zip "${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip")
execute_process(
  COMMAND "${CPACK_CZ_PYTHON}" "${CPACK_CZ_WRITE_ZIP}" "${zip}" "${CPACK_PACKAGE_FILE_NAME}"
          "${CPACK_TEMPORARY_DIRECTORY}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "write-zip.py failed: ${result}")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES "${zip}")
