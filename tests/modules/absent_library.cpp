// A library the loader's tests link a module with and then leave where no search finds it: a
// library of that module that is not installed.

int absent_library_value() {
  return 7;
}
