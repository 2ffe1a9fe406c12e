# The pitch tracker per second of audio, and its resampling stage alone.
target_sources(trv_bench PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PitchTrackBench.cpp")
target_link_libraries(trv_bench PRIVATE trv_engine_internal)
