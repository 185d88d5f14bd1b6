# The file list's re-read of 100,000 names against a bare readdir+sort
# program and `ls -1`: run marv_bench_listing (see its source for options).
add_executable(marv_bench_bare_listing filelist_bare_main.cpp)
add_executable(marv_bench_listing filelist_listing_bench.cpp)
target_link_libraries(marv_bench_listing PRIVATE marv_batch)
add_dependencies(marv_bench_listing marv_bench_bare_listing)
