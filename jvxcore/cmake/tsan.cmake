# ThreadSanitizer step: a build with -DJVX_TSAN=ON makes only this target, jvxcore's tests.
add_custom_target(jvx_tsan)
add_dependencies(jvx_tsan jvxcore_tests)
