# The recorder's speed goal, measured by a script: `cmake --build <dir> --target bench_record`.
add_custom_target(bench_record
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/record_speed.sh $<TARGET_FILE:paintitwarm-record> ${PROJECT_SOURCE_DIR}
  DEPENDS paintitwarm-record
  USES_TERMINAL)

# The video's speed goal: `cmake --build <dir> --target bench_record_video`.
add_custom_target(bench_record_video
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/record_video_speed.sh $<TARGET_FILE:paintitwarm-record> ${PROJECT_SOURCE_DIR}
  DEPENDS paintitwarm-record
  USES_TERMINAL)
