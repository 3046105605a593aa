int main() { return 0; }  // replaced by the shell's entry point
