# The stored-document tests serve remote documents from a small HTTP server on 127.0.0.1.
if(TARGET test_docs1x)
  target_compile_options(test_docs1x PRIVATE ${HTTPLIB_CFLAGS_OTHER})
  target_link_libraries(test_docs1x PRIVATE PkgConfig::HTTPLIB)
endif()
