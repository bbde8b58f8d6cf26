# The upload pipeline: presigned uploads against a loopback HTTPS server, and the preparation of
# photos and videos (metadata stripping, compression, ffmpeg through a fake and, when present,
# the real program).
hadrel_add_test(upload_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/presigned_upload_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_compress_test.cpp
  LIBS hadrel_fake_https)
