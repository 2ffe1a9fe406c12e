# The PSOLA analysis and synthesis on their own (engine internals).
target_sources(trv_bench PRIVATE "${CMAKE_CURRENT_LIST_DIR}/PsolaBench.cpp")
target_link_libraries(trv_bench PRIVATE trv_engine_internal)
