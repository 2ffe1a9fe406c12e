# The complex phase of the kernel copies beside a plain std::atan2 loop, and
# the index searches beside a scalar loop.
if(TARGET trv_kernels)
    target_sources(trv_bench PRIVATE "${CMAKE_CURRENT_LIST_DIR}/KernelsStatsBench.cpp")
    target_link_libraries(trv_bench PRIVATE trv_kernels)
endif()
