/* Defines a single function that takes nothing and returns 0. */
int ombrix_mid(void) { return 0; }
