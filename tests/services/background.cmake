# The window's background services: voice transcription (the local tool against stand-in
# scripts, the service over the loopback HTTPS fake, the job), activity detection and sharing,
# adaptive quality with the window's frame probe.
hadrel_add_test(background_tests LABEL integration SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/transcription/sse_line_reader_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transcription/local_transcriber_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transcription/server_transcriber_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/adaptive_quality_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/state/transcription_job_test.cpp
  ${PROJECT_SOURCE_DIR}/tests/state/activity_test.cpp
  LIBS hadrel_fake_https)

# The fuzz entry of the event-stream reader replays its checked-in corpus in the normal build.
add_executable(sse_reader_corpus_replay
  ${PROJECT_SOURCE_DIR}/fuzz/sse_reader_fuzz.cpp ${PROJECT_SOURCE_DIR}/fuzz/corpus_replay_main.cpp)
hadrel_target_defaults(sse_reader_corpus_replay)
target_link_libraries(sse_reader_corpus_replay PRIVATE app)
add_test(NAME sse_reader_corpus_replay
  COMMAND sse_reader_corpus_replay ${PROJECT_SOURCE_DIR}/fuzz/corpus/sse_reader)
hadrel_test_timeout(sse_reader_replay_timeout 120)
set_tests_properties(sse_reader_corpus_replay PROPERTIES LABELS unit TIMEOUT ${sse_reader_replay_timeout})
