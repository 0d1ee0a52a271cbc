// A loadable library that is no server: it exports none of the entry points.
extern "C" __attribute__((visibility("default"))) int ComTestNothingHere() {
  return 0;
}
