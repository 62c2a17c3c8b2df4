// Temporary: the program does nothing until start-up lands.
int talemill_main(int, char**) { return 0; }
