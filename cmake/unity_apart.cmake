# Sources that stay out of the unity batches of the ci preset, each group with its reason.
# Included from the top-level CMakeLists.txt once every target exists.
#
# Test, gallery and benchmark sources keep their file-private helpers, fixtures and doubles in a
# namespace named for the file (`namespace chat_pane_test { … }` around the whole file), so that
# any two can share a batch. What truly cannot is listed here, after a comment that says why.

# Benchmarks with an entry of their own (`main`): under HADREL_BENCH_OBJECTS every benchmark
# compiles into one library, where two entries would meet in one batch.
if(TARGET hadrel_benchmarks)
  hadrel_unity_apart(hadrel_benchmarks
    ${PROJECT_SOURCE_DIR}/bench/features/media_preview_bench.cpp
    ${PROJECT_SOURCE_DIR}/bench/features/document_viewer_bench.cpp)
endif()
