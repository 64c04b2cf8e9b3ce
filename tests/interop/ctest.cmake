# Real clients (GDAL's WCS driver and OWSLib) against wcsd with the sample configuration; they run
# as the conformance checker's client group, started the same way as conformance_wcsd.
if(TARGET wcsd)
  set(WCS_INTEROP_WCSD $<TARGET_FILE:wcsd>)
else()
  set(WCS_INTEROP_WCSD "")
endif()
add_test(NAME interop_clients
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/conformance/run_against_wcsd.py
                 --wcsd "${WCS_INTEROP_WCSD}" --samples ${CMAKE_SOURCE_DIR}/samples
                 --clients --only clients --quiet
                 --deviations ${CMAKE_SOURCE_DIR}/tests/known_deviations.tsv)
set_tests_properties(interop_clients PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1800)

# QGIS's WCS provider (headless) opens every sample coverage in 1.0.0 and 1.1.1; its extent, size,
# bands and pixels must equal GDAL's reading of the source rasters. Run without --quiet so that a
# skip for a missing QGIS shows, and fails the test.
add_test(NAME interop_qgis
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/conformance/run_against_wcsd.py
                 --wcsd "${WCS_INTEROP_WCSD}" --samples ${CMAKE_SOURCE_DIR}/samples
                 --clients --only qgis --versions 1.0.0,1.1.1
                 --deviations ${CMAKE_SOURCE_DIR}/tests/known_deviations.tsv)
set_tests_properties(interop_qgis PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600
                     FAIL_REGULAR_EXPRESSION "python3-qgis is not installed")

# GDAL's WCS driver and OWSLib read the image service documents of tests/golden/image, served as
# the endpoint answers them.
add_test(NAME interop_image_documents
         COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/interop/image_documents_clients.py
                 ${CMAKE_SOURCE_DIR}/tests/golden/image)
set_tests_properties(interop_image_documents PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
