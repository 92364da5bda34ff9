// main_posix.cpp -- entry point of the Linux program.
int main() { return 0; }
