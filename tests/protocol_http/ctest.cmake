# Version negotiation and exception reports through wcsd over HTTP, with the process helper of
# the host-server tests.
if(TARGET test_protocol_http)
  target_sources(test_protocol_http PRIVATE ${CMAKE_SOURCE_DIR}/tests/integration/wcsd_process.cpp)
  target_include_directories(test_protocol_http PRIVATE ${CMAKE_SOURCE_DIR}/tests/integration)
  target_compile_options(test_protocol_http PRIVATE ${HTTPLIB_CFLAGS_OTHER})
  target_link_libraries(test_protocol_http PRIVATE PkgConfig::HTTPLIB nlohmann_json::nlohmann_json)
  if(TARGET wcsd_fake_extension)
    target_compile_definitions(test_protocol_http PRIVATE WCSD_FAKE_EXTENSION="$<TARGET_FILE:wcsd_fake_extension>")
    add_dependencies(test_protocol_http wcsd_fake_extension)
  else()
    target_compile_definitions(test_protocol_http PRIVATE WCSD_FAKE_EXTENSION="")
  endif()
endif()
