# The upload pipeline: presigned uploads against a loopback HTTPS server, and the preparation of
# photos and videos (metadata stripping, compression, ffmpeg through a fake and, when present,
# the real program), and the card checkout over the same server.
hadrel_add_test(upload_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/presigned_upload_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_compress_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_kind_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pay_checkout_test.cpp
  LIBS hadrel_fake_https)

# The fuzz entry of the image byte rules replays its checked-in corpus in the normal build.
add_executable(image_meta_corpus_replay
  ${PROJECT_SOURCE_DIR}/fuzz/image_meta_fuzz.cpp ${PROJECT_SOURCE_DIR}/fuzz/corpus_replay_main.cpp)
hadrel_target_defaults(image_meta_corpus_replay)
target_link_libraries(image_meta_corpus_replay PRIVATE app)
add_test(NAME image_meta_corpus_replay
  COMMAND image_meta_corpus_replay ${PROJECT_SOURCE_DIR}/fuzz/corpus/image_meta)
hadrel_test_timeout(image_meta_replay_timeout 120)
set_tests_properties(image_meta_corpus_replay PROPERTIES LABELS unit TIMEOUT ${image_meta_replay_timeout})
