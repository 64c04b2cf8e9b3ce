# wcsd under a low descriptor limit with a folder of 2,000 rasters.
if(TARGET wcsd)
  add_test(NAME scale_low_descriptors
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/low_descriptors.py --wcsd $<TARGET_FILE:wcsd>)
  set_tests_properties(scale_low_descriptors PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()

# The instances of a service answering at once from the catalog they share, against one instance.
if(TARGET wcsd)
  add_test(NAME scale_shared_catalog
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/shared_catalog.py --wcsd $<TARGET_FILE:wcsd>
                   --samples ${CMAKE_SOURCE_DIR}/samples/data)
  set_tests_properties(scale_shared_catalog PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
endif()
