# The vector table's operations and FFT object at each processor level beside
# the generic level, in one run.
target_sources(trv_bench PRIVATE "${CMAKE_CURRENT_LIST_DIR}/FoundationLevelsBench.cpp")
target_link_libraries(trv_bench PRIVATE trv_foundation)
