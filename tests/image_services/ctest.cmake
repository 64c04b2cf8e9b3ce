# Image services through the built wcsd over HTTP, pixels compared with GDAL's own rendering.
if(TARGET wcsd)
  add_test(NAME image_services_wcsd
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/wcsd_image_check.py $<TARGET_FILE:wcsd>)
  set_tests_properties(image_services_wcsd PROPERTIES TIMEOUT 300)
endif()
