// A library that only the loader-notification test's top library brings into the process.

extern "C" __attribute__((visibility("default"))) int NotifyDepValue() {
  return 7;
}
