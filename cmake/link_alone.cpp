// Links every object of a library by itself (the build gives it whole): the program exists only
// so that a symbol the library uses but does not define fails the link. It is never run.
int main() { return 0; }
