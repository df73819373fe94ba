// Built into every program of a sanitized tree.
//
// A library that is loaded, used and freed again (the mail client and the tests load and free the
// plug-ins) leaves the sanitizer's record of each thread's dynamic TLS block pointing at memory
// that is gone; the leak check at exit reads that record and its tracer faults. Without tracking
// dynamic TLS the check still scans every thread's stack and static TLS. ASAN_OPTIONS still
// overrides this.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}
