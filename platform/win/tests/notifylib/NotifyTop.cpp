// A library that needs a library of its own, which its load maps first.

extern "C" int NotifyDepValue();

extern "C" __attribute__((visibility("default"))) int NotifyTopValue() {
  return NotifyDepValue() + 1;
}
