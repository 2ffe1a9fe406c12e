# The kernel library's array sine and cosine beside a plain std::sin/std::cos
# loop, and its zero fill beside memset.
target_sources(trv_bench PRIVATE "${CMAKE_CURRENT_LIST_DIR}/KernelsBasicBench.cpp")
target_link_libraries(trv_bench PRIVATE trv_kernels)
