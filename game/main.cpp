// The player's entry point.
int talemill_main(int argc, char** argv);

int main(int argc, char** argv) { return talemill_main(argc, argv); }
