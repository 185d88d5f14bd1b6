# The dry run's model against a re-read of the list: marv_bench_model_plan
# in process, bench/model_bench.sh for the command line end to end; and
# lower-casing on FUSE volumes: bench/case_fold_bench.sh (root).
add_executable(marv_bench_model_plan ${CMAKE_CURRENT_SOURCE_DIR}/model_plan_bench.cpp)
target_link_libraries(marv_bench_model_plan PRIVATE marv_batch)
