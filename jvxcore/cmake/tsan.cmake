# jvxcore's tests run in the thread-sanitizer step too.
jvx_tsan_test(jvxcore_tests)
